#include "Sonavex/TTS/FrontEnd/Numbers/SequenceScanning.h"

#include <string>
#include <utility>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"

namespace sonavex::Numbers {

namespace sequence_scanning {

// Numbers parted by one separator, each at least one digit: the parts and where they end.
std::pair<std::vector<std::string>, std::size_t> partsAt(const ScannedText& text,
                                                         std::size_t offset, char32_t separator) {
    std::vector<std::string> parts;
    DigitRun run = text.runAt(offset);
    parts.push_back(std::move(run.digits));
    std::size_t end = run.end;
    while (text.scalarAt(end) == separator && text.hasDigitAt(end + 1)) {
        run = text.runAt(end + 1);
        parts.push_back(std::move(run.digits));
        end = run.end;
    }
    return {std::move(parts), end};
}

// Whether the numbers from the offset are thousands parted by the separator: one to three
// digits not led by 0, then groups of exactly three. Walked without keeping the groups, since a
// long grouped number is read whole as one amount.
bool groupsThousandsAt(const ScannedText& text, std::size_t offset, char32_t separator) {
    const auto first = text.shortRunAt(offset, 3);
    if (!first || first->digits.front() == '0') {
        return false;
    }
    std::size_t end = first->end;
    while (text.scalarAt(end) == separator && text.hasDigitAt(end + 1)) {
        const auto group = text.exactRunAt(end + 1, 3);
        if (!group) {
            return false;
        }
        end = group->end;
    }
    return true;
}

// The sequence's form, with the sign of a unit after it as an amount takes one ("1.5.5%").
NumberForm sequenceForm(const ScannedText& text, std::size_t start, std::size_t end,
                        NumberSequence sequence) {
    if (const auto unit = unitSignAfter(text, end)) {
        sequence.unit = unit->unit;
        end = unit->end;
    }
    return formOf(start, end, std::move(sequence));
}

}  // namespace sequence_scanning

std::optional<NumberForm> sequenceAt(const ScannedText& text, std::size_t offset) {
    const std::size_t leadEnd = text.runEndAt(offset);
    const char32_t separator = text.scalarAt(leadEnd);
    if ((separator != U'.' && separator != U'/') || !text.hasDigitAt(leadEnd + 1)) {
        return std::nullopt;
    }
    if (separator == U'.' ? sequence_scanning::groupsThousandsAt(text, offset, separator)
                          : writtenFractionAt(text, offset).has_value()) {
        return std::nullopt;
    }
    auto [parts, end] = sequence_scanning::partsAt(text, offset, separator);
    if ((separator == U'.' && parts.size() < 3) || text.hasDigitAt(end)) {
        return std::nullopt;
    }
    return sequence_scanning::sequenceForm(
        text, offset, end,
        NumberSequence{.parts = std::move(parts), .separator = static_cast<char>(separator)});
}

std::optional<NumberForm> versionAt(const ScannedText& text, std::size_t offset) {
    const auto before = text.before(offset);
    if ((before && (isAlphabetLetter(*before) || digitValue(*before))) ||
        !text.hasDigitAt(offset + 1)) {
        return std::nullopt;
    }
    auto [parts, end] = sequence_scanning::partsAt(text, offset + 1, U'.');
    if (parts.size() < 2 || text.hasDigitAt(end)) {
        return std::nullopt;
    }
    return sequence_scanning::sequenceForm(
        text, offset, end,
        NumberSequence{.parts = std::move(parts), .separator = '.', .versionMark = true});
}

}  // namespace sonavex::Numbers

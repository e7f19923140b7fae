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
    while (text.scalarAt(end) == separator && text.hasDigitAt(text.after(end))) {
        run = text.runAt(text.after(end));
        parts.push_back(std::move(run.digits));
        end = run.end;
    }
    return {std::move(parts), end};
}

// Whether the numbers from the offset are thousands parted by the separator: one to three
// digits not led by 0, then groups of exactly three. Walked without keeping the groups, since a
// long grouped number is read whole as one amount.
bool groupsThousandsAt(const ScannedText& text, std::size_t offset, char32_t separator) {
    const DigitSpan first = text.spanAt(offset, 4);
    if (first.count == 0 || first.count > 3 || digitAt(text.view(), offset)->first == 0) {
        return false;
    }
    std::size_t end = first.end;
    while (text.scalarAt(end) == separator && text.hasDigitAt(text.after(end))) {
        const DigitSpan group = text.spanAt(text.after(end), 4);
        if (group.count != 3) {
            return false;
        }
        end = group.end;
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
    const DigitSpan lead = text.spanAt(offset);
    const char32_t separator = text.scalarAt(lead.end);
    if ((separator != U'.' && separator != U'/') || !text.hasDigitAt(text.after(lead.end))) {
        return std::nullopt;
    }
    if (separator == U'.') {
        // Points join three numbers or more, and none that group thousands.
        const DigitSpan second = text.spanAt(text.after(lead.end));
        if (text.scalarAt(second.end) != U'.' || !text.hasDigitAt(text.after(second.end)) ||
            sequence_scanning::groupsThousandsAt(text, offset, separator)) {
            return std::nullopt;
        }
    } else if (writtenFractionAt(text, offset)) {
        return std::nullopt;
    }
    auto [parts, end] = sequence_scanning::partsAt(text, offset, separator);
    if (text.hasDigitAt(end)) {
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

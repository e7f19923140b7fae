#include "Sonavex/TTS/FrontEnd/Numbers/EraScanning.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseEras.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace era_scanning {
namespace {

constexpr std::string_view yearMark = "年";
constexpr std::string_view linkingParticle = "の";

// The era whose capital stands right before `end`, with no letter or digit before it.
const ImperialEra* eraCapitalBefore(const ScannedText& text, std::size_t end) {
    const std::span<const ImperialEra> eras = text.writing().eras;
    if (end == 0) {
        return nullptr;
    }
    const auto era = std::ranges::find(eras, text.view()[end - 1], &ImperialEra::letter);
    const auto before = text.before(end - 1);
    if (era == eras.end() || (before && (isAlphabetLetter(*before) || digitValue(*before)))) {
        return nullptr;
    }
    return &*era;
}

// An era's capital before the digits at `start`, a point between or none.
struct EraMark {
    const ImperialEra* era = nullptr;
    std::size_t start = 0;
    bool point = false;
};

std::optional<EraMark> eraMarkBefore(const ScannedText& text, std::size_t start) {
    // The byte before the digits tells at once about most numbers: a point or a capital.
    const char before = start > 0 ? text.view()[start - 1] : '\0';
    if (text.writing().eras.empty() || (before != '.' && (before < 'A' || before > 'Z'))) {
        return std::nullopt;
    }
    if (start >= 2 && before == '.') {
        if (const ImperialEra* era = eraCapitalBefore(text, start - 1)) {
            return EraMark{.era = era, .start = start - 2, .point = true};
        }
        return std::nullopt;
    }
    if (const ImperialEra* era = eraCapitalBefore(text, start)) {
        return EraMark{.era = era, .start = start - 1, .point = false};
    }
    return std::nullopt;
}

// Whether the digits are a year the era counted: one or two, no zero leading them, up to its last.
bool isYearOf(std::string_view digits, const ImperialEra& era) {
    return !digits.empty() && digits.size() <= 2 && digits.front() != '0' &&
           std::stoi(std::string(digits)) <= era.lastYear;
}

bool isKatakana(char32_t scalar) {
    return (scalar >= 0x30A0 && scalar <= 0x30FF) || (scalar >= 0xFF66 && scalar <= 0xFF9D);
}

// Whether a word of an alphabet or katakana follows the number that ends at `end`, right after
// it, past one blank or past の: the letters before it name a thing, a slot or a standard ("M.2の
// SSD", "M.2 SSD", "M.2スロット"), not an era.
bool thingNamedAfter(const ScannedText& text, std::size_t end) {
    std::size_t at = end + text.blankLengthAt(end);
    if (at == end && text.view().substr(end).starts_with(linkingParticle)) {
        at += linkingParticle.size();
    }
    const char32_t next = text.scalarAt(at);
    return isAlphabetLetter(next) || isKatakana(next);
}

}  // namespace
}  // namespace era_scanning

std::optional<EraYear> eraYearOf(const ScannedText& text, const NumberForm& form,
                                 const Amount& amount) {
    using namespace era_scanning;
    const auto mark = eraMarkBefore(text, form.start);
    const Quantity& quantity = amount.quantity;
    if (!mark || quantity.decimals || quantity.fraction || quantity.style != NumeralStyle::plain ||
        amount.sign != Sign::none || amount.currency || amount.unit != Unit::none ||
        !amount.suffix.empty() || !isYearOf(quantity.whole, *mark->era)) {
        return std::nullopt;
    }
    const bool yearMarked = text.view().substr(form.end).starts_with(yearMark);
    const Character after = text.at(form.end);
    const bool goesOn = (after.scalar == U'.' || after.scalar == U'/' || after.scalar == U'-') &&
                        text.hasDigitAt(form.end + after.length);
    if (goesOn || !(yearMarked || (mark->point && !thingNamedAfter(text, form.end)))) {
        return std::nullopt;
    }
    return EraYear{.era = mark->era, .start = mark->start};
}

std::optional<NumberForm> eraDateAt(const ScannedText& text, std::size_t offset) {
    using namespace era_scanning;
    const auto mark = eraMarkBefore(text, offset);
    const auto year = mark ? text.shortRunAt(offset, 2) : std::nullopt;
    if (!year || !isYearOf(year->digits, *mark->era)) {
        return std::nullopt;
    }
    const char32_t separator = text.scalarAt(year->end);
    if (separator != U'.' && separator != U'/') {
        return std::nullopt;
    }
    const auto month = text.shortRunAt(year->end + 1, 2);
    if (!month || text.scalarAt(month->end) != separator) {
        return std::nullopt;
    }
    const auto day = text.shortRunAt(month->end + 1, 2);
    if (!day || !text.endsWhole(day->end) || isAlphabetLetter(text.scalarAt(day->end))) {
        return std::nullopt;
    }
    Date date{.year = std::stoi(year->digits),
              .month = std::stoi(month->digits),
              .day = std::stoi(day->digits),
              .yearDigits = year->digits,
              .yearFirst = true,
              .parts = DateParts::yearMonthDay,
              .era = mark->era};
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) {
        return std::nullopt;
    }
    return formOf(mark->start, day->end, std::move(date));
}

}  // namespace sonavex::Numbers

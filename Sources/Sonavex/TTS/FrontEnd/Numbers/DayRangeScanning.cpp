#include "Sonavex/TTS/FrontEnd/Numbers/DayRangeScanning.h"

#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers {

namespace day_range_scanning {
namespace {

// A day's name before the dash at the offset: its letters, and whether a point stands between
// them and the dash.
struct DayBefore {
    std::size_t day = 0;
    std::size_t start = 0;
};

std::optional<DayBefore> dayBefore(std::string_view text, std::size_t offset,
                                   const WeekdayWords& words) {
    std::size_t end = offset;
    if (end > 0 && text[end - 1] == ' ') {
        --end;
    }
    if (end > 0 && text[end - 1] == '.') {
        --end;
    }
    const LetterWord word = letterWordBefore(text, end);
    // The name ends where the point or the dash stands, with no blank skipped. A digit glued
    // before it is a number read on its own, as it is once read and a blank parts it from the
    // name: reading the reading again changes nothing.
    if (word.word.empty() || word.start + word.word.size() != end) {
        return std::nullopt;
    }
    const auto day = weekdayNamed(word.word, words);
    return day ? std::optional(DayBefore{.day = *day, .start = word.start}) : std::nullopt;
}

// Whether the dash is one that joins two days: a hyphen, or an en dash.
constexpr bool isDayDash(char32_t scalar) {
    return scalar == U'-' || scalar == 0x2013;
}

}  // namespace
}  // namespace day_range_scanning

bool mayJoinDaysAt(std::string_view text, std::size_t offset, const WeekdayWords& words) {
    return day_range_scanning::dayBefore(text, offset, words).has_value();
}

std::optional<NumberForm> dayRangeAt(const ScannedText& text, std::size_t offset) {
    using namespace day_range_scanning;
    const WeekdayWords* words = text.writing().weekdays;
    const Character dash = text.at(offset);
    if (words == nullptr || !isDayDash(dash.scalar)) {
        return std::nullopt;
    }
    std::size_t start = offset + dash.length;
    if (text.scalarAt(start) == U' ') {
        ++start;
    }
    // The letter that starts the last day is told before the first day is looked up: after
    // most dashes stands a digit or a blank.
    if (!isAlphabetLetter(text.scalarAt(start))) {
        return std::nullopt;
    }
    const auto first = dayBefore(text.view(), offset, *words);
    if (!first) {
        return std::nullopt;
    }
    std::size_t end = start;
    for (Character letter = text.at(end); isAlphabetLetter(letter.scalar); letter = text.at(end)) {
        end += letter.length;
    }
    const auto last = weekdayNamed(text.view().substr(start, end - start), *words);
    if (!last || *last == first->day) {
        return std::nullopt;
    }
    // The point that cuts the last name short is the form's where the sentence goes on after it
    // ("(lun.-ven.)", «lun.-ven. de 9 h»), and the text's where it may end the sentence
    // («ouvert lun.-ven.»).
    if (text.scalarAt(end) == U'.') {
        const Character next = text.at(end + 1);
        const Character afterBlank = text.at(end + 1 + next.length);
        const bool goesOn = next.scalar == U')' || next.scalar == U',' || next.scalar == U';' ||
                            (next.scalar == U' ' && afterBlank.length > 0 &&
                             (digitValue(afterBlank.scalar) ||
                              (isAlphabetLetter(afterBlank.scalar) &&
                               !platform::text::hasUppercaseProperty(afterBlank.scalar))));
        end += goesOn ? 1 : 0;
    }
    NumberForm form{.start = first->start, .end = end, .value = DayRange{first->day, *last}};
    return form;
}

}  // namespace sonavex::Numbers

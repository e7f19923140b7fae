#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"

#include <algorithm>
#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace bracketed_weekdays {
namespace {

// The days from Monday, each one character: 月 (the moon), 火, 水, 木, 金, 土, 日 (the sun); then
// the public holiday, 祝.
constexpr auto days =
    std::to_array<char32_t>({U'月', U'火', U'水', U'木', U'金', U'土', U'日', U'祝'});

// What may follow a day's character inside the brackets: 曜日 or 曜, the longer first; after the
// holiday's, 日.
constexpr auto dayEndings = std::to_array<std::string_view>({"曜日", "曜"});
constexpr std::string_view holidayEnding = "日";

constexpr auto openingBrackets = std::to_array<char32_t>({U'(', U'（'});
constexpr auto closingBrackets = std::to_array<char32_t>({U')', U'）'});

// The marks between two days: a range's (〜, ～, "-", "–"), and a list's (・, the half-width ･,
// a comma, 、).
constexpr auto rangeMarks = std::to_array<char32_t>({U'〜', U'～', U'-', U'–'});
constexpr auto listMarks = std::to_array<char32_t>({U'・', U'･', U',', U'、', U'，'});

bool isOneOf(char32_t scalar, const auto& scalars) {
    return std::ranges::find(scalars, scalar) != scalars.end();
}

// The day named at the offset, where its name ends, and whether it is written out beyond its
// letter.
struct NamedDay {
    std::size_t day = 0;
    std::size_t end = 0;
    bool writtenOut = false;
};

std::optional<NamedDay> dayAt(std::string_view text, std::size_t at) {
    const Character name = characterAt(text, at);
    const auto* found = std::ranges::find(days, name.scalar);
    if (name.length == 0 || found == days.end()) {
        return std::nullopt;
    }
    NamedDay named{.day = static_cast<std::size_t>(found - days.begin()), .end = at + name.length};
    const std::string_view rest = text.substr(named.end);
    if (named.day == publicHoliday) {
        named.end += rest.starts_with(holidayEnding) ? holidayEnding.size() : 0;
    } else if (const auto* ending = std::ranges::find_if(
                   dayEndings,
                   [rest](std::string_view written) { return rest.starts_with(written); });
               ending != dayEndings.end()) {
        named.end += ending->size();
    }
    named.writtenOut = named.end > at + name.length;
    return named;
}

}  // namespace
}  // namespace bracketed_weekdays

std::optional<BracketedWeekday> bracketedWeekdayAt(std::string_view text, std::size_t offset) {
    using namespace bracketed_weekdays;
    BracketedWeekday weekday;
    weekday.start = offset;
    std::size_t at = offset;
    if (const Character blank = characterAt(text, at); isAmountBlank(blank.scalar)) {
        at += blank.length;
    }
    const Character opening = characterAt(text, at);
    if (!isOneOf(opening.scalar, openingBrackets)) {
        return std::nullopt;
    }
    weekday.nameStart = at + opening.length;
    const auto first = dayAt(text, weekday.nameStart);
    if (!first) {
        return std::nullopt;
    }
    weekday.day = first->day;
    weekday.writtenOut = first->writtenOut;
    at = first->end;
    // More days after a mark: one after a range's, the range's last; any after a list's, or
    // written right after the day before.
    while (!weekday.range) {
        const Character mark = characterAt(text, at);
        const bool range = isOneOf(mark.scalar, rangeMarks);
        const std::size_t markLength = range || isOneOf(mark.scalar, listMarks) ? mark.length : 0;
        const auto next = dayAt(text, at + markLength);
        if (!next && markLength == 0) {
            break;
        }
        if (!next || (range && (!weekday.more.empty() || next->day == publicHoliday ||
                                weekday.day == publicHoliday))) {
            return std::nullopt;
        }
        weekday.range = range;
        weekday.writtenOut = weekday.writtenOut || next->writtenOut;
        weekday.more.push_back({next->day});
        at = next->end;
    }
    weekday.nameEnd = at;
    const Character closing = characterAt(text, at);
    if (!isOneOf(closing.scalar, closingBrackets)) {
        return std::nullopt;
    }
    weekday.end = at + closing.length;
    return weekday;
}

bool namesDaysWherever(const BracketedWeekday& weekday) {
    return !weekday.more.empty() || weekday.writtenOut;
}

bool opensWithDayLetterAt(std::string_view text, std::size_t offset) {
    using namespace bracketed_weekdays;
    const Character opening = characterAt(text, offset);
    return isOneOf(opening.scalar, openingBrackets) &&
           std::ranges::find(days, characterAt(text, offset + opening.length).scalar) != days.end();
}

}  // namespace sonavex::Numbers

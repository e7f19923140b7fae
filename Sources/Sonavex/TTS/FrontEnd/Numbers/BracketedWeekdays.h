#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// A day of the week written in brackets after a date, as Japanese writes one: "(火)", "（火）",
// "(火曜)", "（火曜日）", after at most one blank; or two days with a range mark between, from the
// first to the second ("(月〜金)", "(月-金)"), or days and the public holiday (祝, 祝日) parted by
// a middle dot or a comma ("(金・祝)", "(土・日・祝)"). Its days name the date before it, so that
// the numbers around a slash before it are a month and a day ("3/4（火）"), never a fraction.
// Pure; any thread.
namespace sonavex::Numbers {

// The public holiday among the days in brackets (祝): its number after Sunday's.
inline constexpr std::size_t publicHoliday = 7;

// One day in the brackets: from Monday, 0, to Sunday, 6, or the public holiday.
struct BracketedDay {
    std::size_t day = 0;
};

// Where each piece of the brackets stands: the text from `start` to `nameStart` (a blank and
// the opening bracket) and from `nameEnd` to `end` (the closing bracket) as written, the days'
// names between them.
struct BracketedWeekday {
    // From Monday, 0, to Sunday, 6, or publicHoliday: the first day named.
    std::size_t day = 0;
    // The days after the first, in their order: one after a range mark, the last day of the
    // range; any number after middle dots or commas, more days named.
    std::vector<BracketedDay> more;
    // Whether the days are a range, from the first to the one after it.
    bool range = false;
    std::size_t start = 0;
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
    std::size_t end = 0;
};

// The days of the week in brackets at the offset, none when none stands there.
std::optional<BracketedWeekday> bracketedWeekdayAt(std::string_view text, std::size_t offset);

}  // namespace sonavex::Numbers

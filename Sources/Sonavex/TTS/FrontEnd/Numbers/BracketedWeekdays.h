#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// A day of the week written in brackets after a date, as Japanese writes one: "(火)", "（火）",
// "(火曜)", "（火曜日）", after at most one blank. Its day names the date before it, so that the
// numbers around a slash before it are a month and a day ("3/4（火）"), never a fraction. Pure;
// any thread.
namespace sonavex::Numbers {

// Where each piece of the brackets stands: the text from `start` to `nameStart` (a blank and
// the opening bracket) and from `nameEnd` to `end` (the closing bracket) as written, the day's
// name between them.
struct BracketedWeekday {
    // From Monday, 0, to Sunday, 6.
    std::size_t day = 0;
    std::size_t start = 0;
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
    std::size_t end = 0;
};

// The day of the week in brackets at the offset, none when none stands there.
std::optional<BracketedWeekday> bracketedWeekdayAt(std::string_view text, std::size_t offset);

}  // namespace sonavex::Numbers

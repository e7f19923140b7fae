#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// Days of the week in brackets, as Japanese writes them: "(火)", "（火）", "(火曜)", "（火曜日）",
// after at most one blank; or two days with a range mark between, from the first to the second
// ("(月〜金)", "(月-金)"), or days and the public holiday (祝, 祝日) listed, parted by a middle dot
// or a comma or written one right after another ("(金・祝)", "(土・日・祝)", "(土日祝)"). After a
// date they name its day, so that the numbers around a slash before them are a month and a day
// ("3/4（火）"), never a fraction. Pure; any thread.
namespace sonavex::Numbers {

// The days of the week in brackets at the offset, none when none stands there.
std::optional<BracketedWeekday> bracketedWeekdayAt(std::string_view text, std::size_t offset);

// Whether the days in brackets name days wherever they stand, after a time, a word or nothing
// ("10:00～19:00(土日祝)", "定休日は(日・月)"): two days or more, or one whose name is written out
// ("(日曜)", "(祝日)"). A day's letter alone names a day only after a date: it is a word as well,
// the month or the sun, gold or water ("4時（日）", "家賃(月)").
bool namesDaysWherever(const BracketedWeekday& weekday);

// Whether an opening bracket stands at the offset with a day's letter right after it: the first
// look, before the days are read, at a bracket that opens no number.
bool opensWithDayLetterAt(std::string_view text, std::size_t offset);

// The same, told at once for nearly every bracket of prose, whose next byte starts no day's letter
// (each is an ideograph whose first byte is 0xE5 to 0xE9): a reader asks it at every bracket.
inline bool mayOpenBracketedWeekdayAt(std::string_view text, std::size_t offset) {
    const std::size_t after = offset + (text[offset] == '(' ? 1 : 3);
    if (after >= text.size()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[after]);
    return lead >= 0xE5 && lead <= 0xE9 && opensWithDayLetterAt(text, offset);
}

}  // namespace sonavex::Numbers

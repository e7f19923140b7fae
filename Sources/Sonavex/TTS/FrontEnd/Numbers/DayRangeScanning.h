#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WeekdayWords.h"

// The number scanner's spans of days (see NumberScanner.h for the rule): two names of days of the
// week of the writing's (WeekdayWords.h), whole or cut short with a point or none, joined by a
// hyphen or an en dash ("Mon-Fri", «(lun.-ven.)», "Monday – Friday"). Pure; any thread.
namespace sonavex::Numbers {

// Whether a span of days may stand around the hyphen or dash at the offset, told from the text
// before it alone: the name of a day of the writing's ends there, with a point after it or not,
// and one blank or none. Cheap: the reading loop asks it at the hyphens of prose.
bool mayJoinDaysAt(std::string_view text, std::size_t offset, const WeekdayWords& words);

// The span of days whose hyphen or dash stands at the offset, the form starting at the first
// day's name; none where none does.
std::optional<NumberForm> dayRangeAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

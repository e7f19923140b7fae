#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's dates and clock times (see NumberScanner.h for the rules). Pure; any
// thread.
namespace sonavex::Numbers {

// A date at the digit at the offset: a four-digit year, month and day, or day and month (in
// the writing's order unless only the other is a date) and a four-digit year.
std::optional<NumberForm> dateAt(const ScannedText& text, std::size_t offset);

// A clock time at the digit at the offset: "9:00", "10:05:30", "3:30 pm", "14h30".
std::optional<NumberForm> clockTimeAt(const ScannedText& text, std::size_t offset);

// The offset of a time zone at the sign at the offset, right after "UTC" or "GMT" or one blank
// after them, with no letter or digit before them: "+", a minus sign or a hyphen-minus, hours
// from 0 to 14 of one or two digits, and a colon and two-digit minutes to 59 or none, with nothing
// that goes on as a number after them ("GMT-5", "UTC+5:30", "UTC +05:45"; not "GMT-5-3").
std::optional<NumberForm> zoneOffsetAt(const ScannedText& text, std::size_t offset);

// The date an amount ending at the offset opens when it is a year written before 年, with the
// month and day written after it ("2024年5月1号"); none for any other amount.
std::optional<MarkedDate> markedDateAfter(const ScannedText& text, const Amount& amount,
                                          std::size_t end);

}  // namespace sonavex::Numbers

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

// The date an amount ending at the offset opens when it is a year written before 年, with the
// month and day written after it ("2024年5月1号"); none for any other amount.
std::optional<MarkedDate> markedDateAfter(const ScannedText& text, const Amount& amount,
                                          std::size_t end);

}  // namespace sonavex::Numbers

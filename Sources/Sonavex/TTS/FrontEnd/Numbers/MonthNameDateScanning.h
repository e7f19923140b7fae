#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's dates written with the month's name between or before their numbers (see
// NumberScanner.h for the rule). Pure; any thread.
namespace sonavex::Numbers {

// A date at the digit at the offset with one of the writing's month names (MonthWords.h) and one
// kind of separator, "-", "/" or ".": the day, the name and the year ("05-Jan-2024"), the year,
// the name and the day ("2024-Jan-05"), or, where the name and a separator stand right before the
// digits, the name, the day and the year ("Jan-05-2024"): that form starts at the name, before
// the offset. None where the writing names no month.
std::optional<NumberForm> monthNameDateAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

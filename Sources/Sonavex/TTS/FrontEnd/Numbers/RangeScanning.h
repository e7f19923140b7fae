#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's ranges joined by a hyphen (see NumberScanner.h for the rules): which
// pairs of amounts a hyphen makes a range of, and the first end of a range whose ends are more
// than amounts. Pure; any thread.
namespace sonavex::Numbers {

// Whether a hyphen right after the amount `from`, which starts at `start`, and right before the
// amount `to`, which ends at `end`, makes the two a range: the same currency or unit on both
// sides, or two bare numbers that count up ("20-30", "1990-2000", "1990-95", "10-20%") and that
// no word before them calls a score. With `spaced`, a blank stands on either side of the hyphen
// ("$5 - $10"), and only the same currency or unit on both sides makes a range.
bool hyphenMakesRange(const ScannedText& text, std::size_t start, const Amount& from,
                      const Amount& to, std::size_t end, bool spaced);

// The first end of a range and its dash at the digit at the offset (RangeOpening): two clock
// times ("9:00-18:00"), or two ends that carry the same words after their numbers ("1000円-2000円",
// "9h-18h", "3月8日-3月10日", "3月8日-10日").
std::optional<NumberForm> rangeOpeningAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

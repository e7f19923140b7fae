#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's groups of four digits parted by hyphens, which name a line or a card
// rather than count (see NumberScanner.h for the rule). Pure; any thread.
namespace sonavex::Numbers {

// Two to four groups of four digits parted by hyphens at the digit at the offset, alone, read as
// a telephone number's groups are ("1234-5678", "1234-5678-9012-3456"): none where two of them
// are years or the ends of a range ("1990-2000", "1500-1750", "pp. 2345-2367"; see the rule),
// or a sign, a unit or letters after them make them amounts.
std::optional<NumberForm> fourDigitGroupsAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

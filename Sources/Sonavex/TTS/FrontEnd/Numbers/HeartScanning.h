#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's hearts (see NumberScanner.h for the rule): a less-than sign and a three
// drawn as a heart ("I <3 you", "Love you <3", "ありがとう<3"), which hold no number to read.
// Pure; any thread.
namespace sonavex::Numbers {

// The heart whose less-than sign stands at the offset; none where the sign and the three are a
// comparison or a bound ("x <3", "5 <3", "<3 kg", "<3 years"), or the three goes on as a number
// ("<33", "<3.5").
std::optional<NumberForm> heartAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's parts out of a whole written with a slash (see NumberScanner.h for the
// rule): a mark right after a word of marking or a verb of giving ("Il a obtenu 10/20", "gave it
// a 9/10"), a share right before a noun of people ("9/10 dentists agree"), or a rate whose part
// carries a unit of time ("24h/24"), as a language's OutOfWords name them; and the range of
// servings the same pair is after a word of serving ("Serves 4/6 people"). Pure; any thread.
namespace sonavex::Numbers {

// The part out of a whole or the range of servings at the digit at the offset, none when the
// words around say no such thing.
std::optional<NumberForm> outOfAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

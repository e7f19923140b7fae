#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's scores and ratios (see NumberScanner.h for the rule): two counts with a
// hyphen, a dash or a colon between them that the pair's own frame calls a game's score, the
// words tied to it (ScoreEvidence.h) or a line of a tennis match's sets, never a word elsewhere
// in its clause; two counts parted by a colon that a word beside them names a ratio. Each pair is
// decided by what stands from the number before it to the number after it, so that a text of many
// pairs is read in time linear in its length. Pure; any thread.
namespace sonavex::Numbers {

// The score at the digit at the offset, none when the pair there is none.
std::optional<NumberForm> scoreAt(const ScannedText& text, std::size_t offset);

// The ratio at the digit at the offset: two counts parted by a colon that a word beside them
// names a ratio ("a ratio of 2:3", "比例为2:3"), read as a Score that is one; none else.
std::optional<NumberForm> ratioAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

#pragma once

#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/ChunkToken.h"

namespace sonavex {

// Of two nearby words that differ only in letter case, keeps the all-lowercase one: two
// overlapping windows may both decode the word at their seam, one of them capitalised as if it
// began a sentence. Words count as nearby within `overlapSeconds` of each other.
std::vector<ChunkToken> collapseSeamWordDuplicates(std::vector<ChunkToken> tokens,
                                                   const TokenVocabulary& vocabulary,
                                                   double overlapSeconds);

}  // namespace sonavex

#pragma once

#include <span>
#include <string>

#include "Sonavex/ASR/Shared/VocabularyJson.h"

namespace sonavex {

// The text of the Paraformer decoder's token ids: ids below 3 and ids without a piece are
// skipped, the other pieces joined at their continuation marks (joinContinuations), every
// word-start mark "▁" turned into a space, and the spaces and tabs at both ends removed.
std::string paraformerText(std::span<const int> tokenIds, const PieceVocabulary& vocabulary);

}  // namespace sonavex

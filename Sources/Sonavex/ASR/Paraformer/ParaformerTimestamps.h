#pragma once

#include <span>
#include <vector>

#include "Sonavex/ASR/Paraformer/TimestampedSegment.h"
#include "Sonavex/ASR/Shared/VocabularyJson.h"

namespace sonavex {

// The timed segments of the Paraformer decoder's token ids: each id above 2 with a non-empty
// piece is one piece; the pieces are timed by the fire indices of the encoder's alphas
// (CifFireIndices::timingFireIndices, one step every 0.02 s) and placed against the loudness
// of the 16 kHz samples (TokenPlacement); pieces then join at their continuation marks, lose
// one leading word-start mark, and each non-empty one gives a segment, its start at least 0.
// No pieces, or fewer than two fire indices, give no segments.
std::vector<TimestampedSegment> paraformerTimestampedSegments(std::span<const int> tokenIds,
                                                              const PieceVocabulary& vocabulary,
                                                              std::span<const float> alphas,
                                                              std::span<const float> audio);

}  // namespace sonavex

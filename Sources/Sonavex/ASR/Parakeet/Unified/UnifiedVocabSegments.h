#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

// How the unified streaming recognizer cuts its pending text into segments that are rescored
// against the user's vocabulary on their own.
namespace UnifiedVocabSegments {

// Timings [0, cut) make the next segment. With `force`, all of them; otherwise up to the last
// token that starts a word (its text begins with a space), when that is not the first; none for
// an empty list or without such a token.
std::optional<std::size_t> vocabSegmentCut(std::span<const TokenTiming> timings, bool force);

// The timings that start at or after `segmentStartSeconds`, with that time as their zero (an end
// before it becomes 0); earlier ones are left out, since their audio is no longer kept.
std::vector<TokenTiming> segmentLocalTimings(std::span<const TokenTiming> segment,
                                             double segmentStartSeconds);

}  // namespace UnifiedVocabSegments

}  // namespace sonavex

#pragma once

#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

struct DuplicateRemoval {
    // `current` without its repeated head.
    std::vector<int> deduped;
    // Leading tokens of `current` removed.
    int removedCount = 0;
};

// Removes from the head of `current` what repeats the end of `previous`: a sentence-final mark
// repeated across the seam, then the longest run of at least 2 tokens (at most `maxOverlap`)
// with which `previous` ends and `current` begins, or else a run of the last 15 earlier tokens
// that starts at one of the first `boundarySearchFrames` positions of `current` (with
// everything before it). Tokens match on their id and, when both have frames, frames at most
// `frameTolerance` apart. What it finds is logged at debug level. Pure otherwise; safe from any
// thread.
DuplicateRemoval removeDuplicateTokenSequence(
    std::span<const int> previous, std::span<const int> current, int maxOverlap,
    std::optional<std::span<const int>> previousTimestamps,
    std::optional<std::span<const int>> currentTimestamps, int frameTolerance,
    const std::unordered_set<int>* punctuationTokens, int boundarySearchFrames,
    const AppLogger& logger);

}  // namespace sonavex

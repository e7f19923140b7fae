/*
 * Chooses where pending timings are cut and moves a segment's timings onto its own clock.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedVocabSegments.h"

#include <algorithm>
#include <utility>

namespace sonavex::UnifiedVocabSegments {

std::optional<std::size_t> vocabSegmentCut(std::span<const TokenTiming> timings, bool force) {
    if (timings.empty()) {
        return std::nullopt;
    }
    if (force) {
        return timings.size();
    }
    // Searches from the back, so the last word, which may still grow, stays pending: " he", "llo",
    // " wor", "ld" gives 2. Index 0 is not tried, as cutting there would make an empty segment.
    for (std::size_t index = timings.size() - 1; index > 0; --index) {
        if (timings[index].token.starts_with(' ')) {
            return index;
        }
    }
    return std::nullopt;
}

std::vector<TokenTiming> segmentLocalTimings(std::span<const TokenTiming> segment,
                                             double segmentStartSeconds) {
    std::vector<TokenTiming> local;
    for (const TokenTiming& timing : segment) {
        if (timing.startTime < segmentStartSeconds) {
            continue;
        }
        TokenTiming shifted = timing;
        shifted.startTime = timing.startTime - segmentStartSeconds;
        // Only the end needs the floor; the check above keeps the start from going negative.
        shifted.endTime = std::max(timing.endTime - segmentStartSeconds, 0.0);
        local.push_back(std::move(shifted));
    }
    return local;
}

}  // namespace sonavex::UnifiedVocabSegments

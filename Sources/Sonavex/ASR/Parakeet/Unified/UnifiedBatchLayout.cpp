/*
 * Rounds the window and its overlap down to whole frames, then steps through the recording by
 * their difference.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedBatchLayout.h"

#include <algorithm>

namespace sonavex {

std::int64_t UnifiedBatchLayout::windowSamples() const {
    return config.sampleRate * 15 / config.frameSamples * config.frameSamples;
}

std::int64_t UnifiedBatchLayout::overlapSamples() const {
    // Capping the overlap at half a window keeps the stride positive, so the loop in chunkStarts()
    // ends.
    return std::min(windowSamples() / 2, 2 * config.sampleRate) / config.frameSamples *
           config.frameSamples;
}

std::vector<std::int64_t> UnifiedBatchLayout::chunkStarts(std::int64_t totalSamples) const {
    if (totalSamples < 1) {
        return {};
    }
    std::vector<std::int64_t> starts = {0};
    const std::int64_t stride = strideSamples();
    for (std::int64_t start = stride; start < totalSamples; start += stride) {
        // With starts 207,360 apart, 239,360 samples need one window; 239,361 need two.
        if (start + overlapSamples() >= totalSamples) {
            break;
        }
        starts.push_back(start);
    }
    return starts;
}

}  // namespace sonavex

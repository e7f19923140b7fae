#pragma once

#include <cstdint>
#include <vector>

#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"

namespace sonavex {

// How the unified offline recognizer cuts a recording: windows of 15 s rounded down to whole
// encoder frames (239,360 samples at 16 kHz and 1,280 samples a frame), overlapping by 2 s
// rounded down to whole frames (32,000), so that their starts are 207,360 samples apart. Of the
// configuration only the sample rate and frame length count.
struct UnifiedBatchLayout {
    UnifiedConfig config;

    std::int64_t windowSamples() const;
    std::int64_t overlapSamples() const;
    std::int64_t strideSamples() const { return windowSamples() - overlapSamples(); }

    // The window starts for a recording of `totalSamples`: none for an empty one, then 0 and
    // every multiple of the stride whose window still reaches past the previous window's end
    // (start + overlap < totalSamples). Needs a window of at least one sample.
    std::vector<std::int64_t> chunkStarts(std::int64_t totalSamples) const;
};

}  // namespace sonavex

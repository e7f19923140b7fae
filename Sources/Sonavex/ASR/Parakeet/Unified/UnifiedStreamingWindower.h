#pragma once

#include <cstdint>
#include <optional>

#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"

namespace sonavex {

// Plans the unified streaming recognizer's windows over a growing stream. Windows advance by
// one chunk and reach back one window (left context, chunk, look-ahead), so the first ones are
// shorter; the first window also holds its own look-ahead. At the end of the stream one final
// window, without look-ahead, ends at the last sample. Positions are global sample indices
// since the stream's start.
struct UnifiedStreamingWindower {
    struct Plan {
        // The window's first sample, a multiple of frameSamples.
        std::int64_t startSample = 0;
        // One past its last sample.
        std::int64_t endSample = 0;
        // startSample / frameSamples: the global encoder frame of the window's first frame.
        std::int64_t startFrame = 0;
        // Frames at the end of the window that are look-ahead only: rightFrames, or 0 for the
        // final window.
        std::int64_t rightContextFrames = 0;

        bool operator==(const Plan&) const = default;
    };

    UnifiedConfig config;
    // Global sample index up to which windows have been planned.
    std::int64_t consumedSamples = 0;
    // Global encoder frame up to which tokens have been committed; advanced by the recognizer.
    std::int64_t decodedFrames = 0;
    bool finalFlushEmitted = false;

    // The next window once `totalSamples` samples have arrived, or none while it is not
    // complete. With `isFinal`, a window ending at the last sample is planned even when it is
    // short, and also when nothing arrived since the last window (its look-ahead frames are
    // then decoded); after that final window nothing more is planned.
    std::optional<Plan> nextWindow(std::int64_t totalSamples, bool isFinal);
};

}  // namespace sonavex

/*
 * Turns a running sample total into the next window to encode. The end of the last planned window
 * is kept between calls, and one call plans at most one window, so a caller drains a backlog by
 * calling until nothing comes back. The flag set with the final window blocks later plans.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedStreamingWindower.h"

#include <algorithm>

namespace sonavex {

std::optional<UnifiedStreamingWindower::Plan> UnifiedStreamingWindower::nextWindow(
    std::int64_t totalSamples, bool isFinal) {
    if (finalFlushEmitted) {
        return std::nullopt;
    }
    std::int64_t target = consumedSamples + config.chunkSamples();
    if (consumedSamples == 0) {
        target += config.rightSamples();
    }
    if (totalSamples < target) {
        const bool somethingLeft =
            consumedSamples < totalSamples || (totalSamples > 0 && consumedSamples == totalSamples);
        if (!isFinal || !somethingLeft) {
            return std::nullopt;
        }
        target = totalSamples;
    }
    const bool final = isFinal && target >= totalSamples;
    if (final) {
        finalFlushEmitted = true;
    }
    const std::int64_t frame = config.frameSamples;
    const std::int64_t earliest = std::max<std::int64_t>(0, target - config.windowSamples());
    // Rounds up, so the window never exceeds its size: earliest 1000 with frames of 640 gives
    // 1280, frame 2.
    const std::int64_t start = (earliest + frame - 1) / frame * frame;
    consumedSamples = target;
    return Plan{.startSample = start,
                .endSample = target,
                .startFrame = start / frame,
                .rightContextFrames = final ? 0 : config.rightFrames};
}

}  // namespace sonavex

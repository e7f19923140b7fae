/*
 * Turns the log durations predicted by the encoder into whole frame counts, one per token in token
 * order. A single pass scales, rounds up, checks and stores each value, while a running total
 * guards the sum the synthesizer takes later. The first bad token ends the call with an error, so
 * no partial list gets out.
 */
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroDurations.h"

#include <cmath>
#include <limits>
#include <string>

#include "Sonavex/TTS/Tessaro/TessaroError.h"

namespace sonavex::TessaroDurations {

namespace {

// 2^63: the first float no 64-bit integer holds.
constexpr float tessaroCountLimit = 0x1.0p63f;

TessaroError tessaroDurationFault(const std::string& what) {
    return TessaroError::predictionFailed("output 'logw' " + what);
}

}  // namespace

std::vector<std::int64_t> frameCounts(std::span<const float> logw, float speed) {
    const float scale = 1.0f / speed;
    std::vector<std::int64_t> counts;
    counts.reserve(logw.size());
    std::int64_t total = 0;
    for (std::size_t token = 0; token < logw.size(); ++token) {
        // With speed 2 and logw 1, 0.5 · 2.718 is about 1.36, which rounds up to 2 frames.
        const float frames = std::ceil(scale * std::exp(logw[token]));
        // A negative duration, even an infinite one, is raised to 0 frames below.
        if (std::isnan(frames) || frames == std::numeric_limits<float>::infinity()) {
            throw tessaroDurationFault("gives token " + std::to_string(token) +
                                       " a duration that is not finite");
        }
        // Checked before the cast below, which is undefined for a float outside the integer's
        // range.
        if (frames >= tessaroCountLimit) {
            throw tessaroDurationFault("gives token " + std::to_string(token) +
                                       " more frames than a 64-bit integer holds");
        }
        const std::int64_t count = frames > 0.0f ? static_cast<std::int64_t>(frames) : 0;
        if (__builtin_add_overflow(total, count, &total)) {
            throw tessaroDurationFault("gives more frames in total than a 64-bit integer holds");
        }
        counts.push_back(count);
    }
    return counts;
}

}  // namespace sonavex::TessaroDurations

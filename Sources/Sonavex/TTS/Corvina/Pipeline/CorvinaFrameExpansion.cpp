/*
 * Turns per-token durations into whole frame counts, then repeats each token's feature values by
 * those counts so that every row grows from token length to frame length. The counts made by the
 * first function are meant as input to the second, which takes them as given: it needs
 * non-negative counts, channels times tokens feature values, and a product of channels and frames
 * that fits 64 bits.
 */
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaFrameExpansion.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/TTS/Corvina/CorvinaError.h"

namespace sonavex::CorvinaFrameExpansion {

namespace {

// 2^63 as a float: every quotient below it converts to a 64-bit integer.
constexpr float kCorvinaInt64Bound = 9223372036854775808.0f;

}  // namespace

std::vector<std::int64_t> frameCounts(std::span<const float> durations, float speed) {
    std::vector<std::int64_t> counts;
    counts.reserve(durations.size());
    std::int64_t total = 0;
    for (const float duration : durations) {
        const float frames = std::nearbyint(duration / speed);
        // This has to come before the cast, since converting a NaN or out-of-range float to an
        // integer is undefined. A speed of 0 ends here too, as the quotient is infinite or NaN.
        // The lower bound itself passes because -2^63 fits.
        if (!std::isfinite(frames) || frames >= kCorvinaInt64Bound ||
            frames < -kCorvinaInt64Bound) {
            throw CorvinaError::predictionFailed("duration value " +
                                                 platform::text::shortestDecimal(duration) +
                                                 " is not a valid frame count");
        }
        // With speed 2, a duration of 5 gives 2.5 and so 2 frames; 0.4 gives 0, raised to 1, so no
        // token vanishes.
        const std::int64_t count = std::max<std::int64_t>(static_cast<std::int64_t>(frames), 1);
        if (__builtin_add_overflow(total, count, &total)) {
            throw CorvinaError::predictionFailed("duration total exceeds a 64-bit frame count");
        }
        counts.push_back(count);
    }
    return counts;
}

std::vector<float> expand(std::span<const float> features, std::int64_t channels,
                          std::span<const std::int64_t> counts) {
    const std::int64_t frames = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    const std::size_t tokens = counts.size();
    std::vector<float> expanded(static_cast<std::size_t>(channels * frames));
    auto out = expanded.begin();
    for (std::int64_t channel = 0; channel < channels; ++channel) {
        // With 2 channels, counts {2, 1} and features {a, b, c, d}, the rows start at a and c and
        // the result is a a b c c d.
        const float* row = features.data() + channel * static_cast<std::int64_t>(tokens);
        for (std::size_t token = 0; token < tokens; ++token) {
            out = std::fill_n(out, counts[token], row[token]);
        }
    }
    return expanded;
}

}  // namespace sonavex::CorvinaFrameExpansion

/*
 * Measures loudness per hop and derives the level above which a hop counts as loud. The threshold
 * is relative to the quiet end of the envelope it is given, with a fixed floor for near silence.
 * The functions share no state, and each returns a new value and leaves its input alone.
 */
#include "Sonavex/ASR/Paraformer/LoudnessEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sonavex::LoudnessEnvelope {

namespace {

constexpr float minimumThreshold = 0.0001f;

}  // namespace

std::vector<float> energyEnvelope(std::span<const float> audio, double sampleRate,
                                  double hopSeconds) {
    const auto hop = std::max<std::size_t>(1, static_cast<std::size_t>(sampleRate * hopSeconds));
    if (audio.size() <= hop) {
        return {};
    }
    // With 16000 Hz and 0.01 s the hop is 160, so 400 samples give two values and the last 80 are
    // dropped.
    std::vector<float> envelope(audio.size() / hop);
    for (std::size_t frame = 0; frame < envelope.size(); ++frame) {
        float sum = 0.0f;
        for (const float sample : audio.subspan(frame * hop, hop)) {
            sum += sample * sample;
        }
        envelope[frame] = std::sqrt(sum / static_cast<float>(hop));
    }
    return envelope;
}

std::vector<float> smooth(std::span<const float> values, int window) {
    const auto count = static_cast<std::int64_t>(values.size());
    if (window < 2 || window >= count) {
        return {values.begin(), values.end()};
    }
    // An even window averages one value more than its size: 4 gives a half of 2, hence five values
    // away from the ends.
    const std::int64_t half = window / 2;
    std::vector<float> smoothed(values.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t from = std::max<std::int64_t>(0, i - half);
        const std::int64_t to = std::min(count - 1, i + half);
        float sum = 0.0f;
        for (std::int64_t j = from; j <= to; ++j) {
            sum += values[static_cast<std::size_t>(j)];
        }
        smoothed[static_cast<std::size_t>(i)] = sum / static_cast<float>(to - from + 1);
    }
    return smoothed;
}

float percentile(std::span<const float> values, float q) {
    if (values.empty()) {
        return 0.0f;
    }
    std::vector<float> sorted(values.begin(), values.end());
    // Sorting needs a strict weak ordering, which a plain a < b is not once NaNs are among the
    // values.
    std::ranges::sort(sorted, [](float a, float b) {
        return std::isnan(b) ? !std::isnan(a) : (!std::isnan(a) && a < b);
    });
    const auto last = static_cast<std::int64_t>(sorted.size()) - 1;
    const float position = q * static_cast<float>(last);
    // Converting a NaN or infinite float to an integer is undefined, so those positions take index
    // 0. The clamp covers a q outside 0 to 1. For 20 values and q = 0.1 the position 1.9 becomes
    // index 1.
    const auto index = std::isfinite(position)
                           ? std::clamp<std::int64_t>(static_cast<std::int64_t>(position), 0, last)
                           : 0;
    return sorted[static_cast<std::size_t>(index)];
}

float loudnessThreshold(std::span<const float> envelope) {
    if (envelope.empty()) {
        return minimumThreshold;
    }
    const float threshold = 2.5f * percentile(envelope, 0.1f);
    // A NaN threshold fails this comparison and yields the minimum.
    return threshold > minimumThreshold ? threshold : minimumThreshold;
}

}  // namespace sonavex::LoudnessEnvelope

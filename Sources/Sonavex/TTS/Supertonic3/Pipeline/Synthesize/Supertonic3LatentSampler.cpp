/*
 * Turns durations in seconds into rows of Gaussian noise and a matching mask. Seconds become
 * samples by truncation, samples become frames by rounding up, and the longest duration sets the
 * row width that noise and mask share. Noise is drawn for the full width first and each item's
 * tail is zeroed afterwards, so the zeros start at the same frame where the mask drops to 0.
 */
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3LatentSampler.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace sonavex::Supertonic3LatentSampler {

std::int64_t sampleCount(float seconds, int sampleRate) {
    return static_cast<std::int64_t>(seconds * static_cast<float>(sampleRate));
}

std::int64_t frames(std::int64_t samples, std::int64_t samplesPerFrame) {
    // Adding samplesPerFrame - 1 makes the integer division round up: with 512 per frame, 1024
    // samples give 2 frames and 1025 give 3. The divisor must not be zero.
    return (samples + samplesPerFrame - 1) / samplesPerFrame;
}

std::vector<float> mask(std::span<const std::int64_t> lengths, std::int64_t maxLen) {
    const std::int64_t width = std::max<std::int64_t>(maxLen, 0);
    std::vector<float> rows(lengths.size() * static_cast<std::size_t>(width), 0.0f);
    for (std::size_t row = 0; row < lengths.size(); ++row) {
        std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(row * width),
                    std::clamp<std::int64_t>(lengths[row], 0, width), 1.0f);
    }
    return rows;
}

NoisyLatent sampleNoisyLatent(std::span<const float> durations, int sampleRate, int baseChunkSize,
                              int chunkCompress, int latentDim, const UniformSource& rng) {
    const std::int64_t chunk = std::int64_t{baseChunkSize} * chunkCompress;
    NoisyLatent latent;
    latent.batch = static_cast<std::int64_t>(durations.size());
    latent.channels = std::int64_t{latentDim} * chunkCompress;
    const float longest =
        durations.empty() ? 0.0f : *std::max_element(durations.begin(), durations.end());
    const std::int64_t maxSamples = sampleCount(longest, sampleRate);
    latent.length = maxSamples == 0 ? 0 : frames(maxSamples, chunk);

    const auto perItem = static_cast<std::size_t>(latent.channels * latent.length);
    latent.noisyLatent.resize(perItem * durations.size());
    constexpr float floor = 0.0001f;
    constexpr float twoPi = 6.283185f;
    for (float& value : latent.noisyLatent) {
        const float u1 = rng();
        // Two separate statements fix the order of the draws; inside one expression the compiler
        // could evaluate either call first, and a repeatable source would then give different
        // noise.
        const float u2 = rng();
        // The Box-Muller transform. The floor keeps the logarithm finite when u1 is 0 and limits a
        // value's magnitude to about 4.29.
        value = std::sqrt(-2.0f * std::log(std::max(u1, floor))) * std::cos(twoPi * u2);
    }

    std::vector<std::int64_t> lengths;
    lengths.reserve(durations.size());
    for (const float duration : durations) {
        lengths.push_back(frames(sampleCount(duration, sampleRate), chunk));
    }
    latent.latentMask = mask(lengths, latent.length);
    for (std::size_t item = 0; item < durations.size(); ++item) {
        // With lengths 3 and 5 the width is 5, so item 0 loses frames 3 and 4 in each of its
        // channels and item 1 loses none.
        const std::int64_t own = std::clamp<std::int64_t>(lengths[item], 0, latent.length);
        for (std::int64_t channel = 0; channel < latent.channels; ++channel) {
            auto row = latent.noisyLatent.begin() +
                       static_cast<std::ptrdiff_t>(item * perItem + channel * latent.length);
            std::fill(row + own, row + latent.length, 0.0f);
        }
    }
    return latent;
}

UniformSource systemUniformSource() {
    return [] {
        // One generator per thread, seeded at the thread's first draw, so threads sharing a source
        // need no lock.
        thread_local std::mt19937_64 generator{std::random_device{}()};
        // The top 24 bits: every float of [0, 1) with that spacing, never 1.
        return static_cast<float>(generator() >> 40) * 0x1.0p-24f;
    };
}

}  // namespace sonavex::Supertonic3LatentSampler

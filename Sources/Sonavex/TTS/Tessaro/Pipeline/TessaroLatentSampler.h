#pragma once

#include <cstdint>
#include <span>

namespace sonavex::TessaroLatentSampler {

// The encoder's per-token prior, channel-major with the encoder's fixed token stride:
// element (c, i) at c · tokenStride + i.
struct Prior {
    std::span<const float> means;    // "m_p"
    std::span<const float> logStds;  // "logs_p"
    std::int64_t channels = 0;       // C
    std::int64_t tokenStride = 0;    // 512
};

// Draws the latent "z_p" from the prior expanded to frames, into `latent` (C × frameStride,
// channel-major, element (c, f) at c · frameStride + f): token i covers counts[i] frames in a
// row, and for each token, each of its frames and each channel in turn the next value ε of
// SeededGaussianNoise(seed) gives z[c, f] = mean[c, i] + noiseScale · (ε · exp(logStd[c, i])). That
// order fixes which noise value lands where. Frames past the counts' sum are not written.
//
// The caller guarantees the sizes: the prior holds C · tokenStride values with counts.size() ≤
// tokenStride, `latent` holds C · frameStride values and the counts add up to at most
// frameStride.
void sample(const Prior& prior, std::span<const std::int64_t> counts, float noiseScale,
            std::uint64_t seed, std::span<float> latent, std::int64_t frameStride);

}  // namespace sonavex::TessaroLatentSampler

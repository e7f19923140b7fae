#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The noisy latent the denoising loop starts from, drawn for predicted durations.
//
// Geometry, for a batch of B durations (seconds) at sample rate R: a latent frame covers
// chunk = baseChunkSize × chunkCompress samples and has C = latentDim × chunkCompress
// channels; item b needs len_b = ⌈Int(d_b × R) ÷ chunk⌉ frames and the batch T = the largest
// of them (0 for no durations). The noise is laid out [B, C, T] (index b·C·T + c·T + t).
namespace sonavex::Supertonic3LatentSampler {

// Uniform draws in [0, 1).
using UniformSource = std::function<float()>;

struct NoisyLatent {
    std::vector<float> noisyLatent;
    // B rows of T values.
    std::vector<float> latentMask;
    std::int64_t batch = 0;
    std::int64_t channels = 0;
    std::int64_t length = 0;
};

// Every value draws u1 then u2 and is sqrt(−2 ln max(u1, 0.0001)) × cos(6.283185 × u2) in
// single precision; values at t ≥ len_b are then set to 0 (their draws are still made). The
// caller has checked that every d × R fits 64 bits (see frames).
NoisyLatent sampleNoisyLatent(std::span<const float> durations, int sampleRate, int baseChunkSize,
                              int chunkCompress, int latentDim, const UniformSource& rng);

// lengths.size() rows of maxLen values: 1 below min(length, maxLen), 0 after.
std::vector<float> mask(std::span<const std::int64_t> lengths, std::int64_t maxLen);

// Int(seconds × sampleRate) in single precision, the sample count a duration stands for.
std::int64_t sampleCount(float seconds, int sampleRate);
// ⌈samples ÷ samplesPerFrame⌉.
std::int64_t frames(std::int64_t samples, std::int64_t samplesPerFrame);

// The unseeded generator: different draws on every call.
UniformSource systemUniformSource();

}  // namespace sonavex::Supertonic3LatentSampler

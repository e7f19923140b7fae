#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Platform/ML/MLMultiArray.h"

// The arithmetic between the StyleTTS2 stages. Arrays are row-major: element (a, b) of an
// A x B array is at a * B + b. Stateless and deterministic.
namespace sonavex::StyleTTS2GlueOps {

// Whole-frame durations of the T tokens of duration logits shaped [1, T, C] (read through
// their strides): the sum over the C logits of the logistic function, in single precision and
// increasing order, rounded half away from zero and at least 1. Throws
// StyleTTS2Error::invalidTensorShape("duration_logits", "[1, T, C]", the shape) when the rank
// is not 3 (or the first dimension is empty), and inferenceFailed("duration_predictor", ...) naming
// the token when a logit is not finite.
std::vector<std::int64_t> roundDurations(const platform::ml::MLMultiArray& logits);

struct Alignment {
    // n x totalFrames: row i holds 1 at the frames of token i, 0 elsewhere.
    std::vector<float> matrix;
    std::int64_t totalFrames = 0;
};

// Token i covers the duration_i frames after the durations before it, so every frame column
// holds exactly one 1. Throws std::invalid_argument for a negative duration or a frame count
// that does not fit.
Alignment buildAlignmentMatrix(std::span<const std::int64_t> durations);

// features (channels x realN) times alignment (realN x totalFrames), channels x totalFrames,
// as one general matrix product into a fresh array: each token's column repeated over its
// frames. Throws std::invalid_argument when an array does not hold its shape or a size does
// not fit a signed 32-bit integer.
std::vector<float> matmulAligned(std::span<const float> features, std::int64_t channels,
                                 std::int64_t realN, std::span<const float> alignment,
                                 std::int64_t totalFrames);

// The cols x rows transpose of a rows x cols array. Throws std::invalid_argument when the
// array does not hold rows x cols values.
std::vector<float> transposeLast2D(std::span<const float> values, std::size_t rows,
                                   std::size_t cols);

// Every channel of a channels x frames array shifted one frame later: the first frame stays,
// frame t takes frame t - 1, the last frame falls away. Throws std::invalid_argument when the
// array does not hold channels x frames values or channels have no frame.
std::vector<float> hifiganShift(std::span<const float> values, std::size_t channels,
                                std::size_t frames);

struct BlendedStyle {
    // alpha x sPred + (1 - alpha) x refS over the first halves: the decoders' "ref" input.
    std::vector<float> ref128;
    // beta x sPred + (1 - beta) x refS over the second halves: the prosody stages' "s" input.
    std::vector<float> s128;
};

// Blends the diffusion-sampled style with the reference voice's, both 256 values; the weights
// are not clamped. Throws std::invalid_argument for vectors of another length.
BlendedStyle blendStyle(std::span<const float> sPred256, std::span<const float> refS256,
                        float alpha, float beta);

}  // namespace sonavex::StyleTTS2GlueOps

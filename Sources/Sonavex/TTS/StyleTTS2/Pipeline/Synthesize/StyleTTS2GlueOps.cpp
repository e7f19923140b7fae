/*
 * Holds the array arithmetic that runs between model calls: predicted logits become whole frame
 * counts per token, the counts become a token-by-frame matrix, and multiplying features by that
 * matrix stretches them from tokens to frames. Separate helpers transpose a matrix, delay rows by
 * one frame and mix two style vectors. Matrices are flat and row by row, and sizes are checked
 * before data is read.
 */
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2GlueOps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "Platform/DSP/Blas.h"
#include "Platform/DSP/Transpose.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

namespace sonavex::StyleTTS2GlueOps {

namespace {

void requireGlueCount(std::size_t actual, std::size_t expected, const char* what) {
    if (actual != expected)
        throw std::invalid_argument(std::string(what) + " holds " + std::to_string(actual) +
                                    " values, expected " + std::to_string(expected));
}

// The range is tested before narrowing, since the matrix routine takes int sizes and a larger
// value would be cut silently.
int glueBlasSize(std::int64_t size, const char* what) {
    if (size < 0 || size > std::numeric_limits<int>::max())
        throw std::invalid_argument(std::string(what) + " of " + std::to_string(size) +
                                    " does not fit the matrix routines");
    return static_cast<int>(size);
}

}  // namespace

// A token's duration is the sum of the sigmoids of its logits, rounded to the nearest integer with
// halves away from zero: five logits of 0 sum to 2.5 and give 3 frames.
std::vector<std::int64_t> roundDurations(const platform::ml::MLMultiArray& logits) {
    const platform::ml::MLShape& shape = logits.shape();
    // Rank 3, with the batch row that element (0, i, j) reads.
    if (shape.size() != 3 || shape[0] < 1)
        throw StyleTTS2Error::invalidTensorShape("duration_logits", "[1, T, C]",
                                                 platform::ml::formatShape(shape));
    const std::int64_t tokens = shape[1];
    const std::int64_t classes = shape[2];
    // Element (0, i, j) through the strides, without a multi-index per element.
    const platform::ml::MLShape& strides = logits.strides();
    std::vector<std::int64_t> durations;
    durations.reserve(static_cast<std::size_t>(std::max<std::int64_t>(tokens, 0)));
    for (std::int64_t i = 0; i < tokens; ++i) {
        float sum = 0;
        for (std::int64_t j = 0; j < classes; ++j) {
            // The batch index is 0, so its stride drops out. Going through the strides keeps this
            // right for arrays whose rows are padded in storage.
            const auto x =
                static_cast<float>(logits.valueAtStorageOffset(i * strides[1] + j * strides[2]));
            // A NaN would spread through the sum, and llround has no defined result for it, so the
            // token is reported instead.
            if (!std::isfinite(x))
                throw StyleTTS2Error::inferenceFailed(
                    "duration_predictor",
                    "duration logit of token " + std::to_string(i) + " is not finite");
            sum += 1.0f / (1.0f + std::exp(-x));
        }
        // Each token gets at least one frame, even when its sum rounds to 0 or there are no
        // classes.
        durations.push_back(std::max<std::int64_t>(1, std::llround(sum)));
    }
    return durations;
}

// Row i has ones over the frames of token i and zeros elsewhere, the runs following one another.
// Durations 2 and 1 give 3 frames and the rows 1 1 0 and 0 0 1. A duration of 0 is accepted and
// leaves its row all zero.
Alignment buildAlignmentMatrix(std::span<const std::int64_t> durations) {
    std::int64_t totalFrames = 0;
    for (const std::int64_t duration : durations) {
        if (duration < 0)
            throw std::invalid_argument("negative duration " + std::to_string(duration));
        // Tested ahead of the addition, because signed overflow is undefined and could not be
        // detected afterwards.
        if (duration > std::numeric_limits<std::int64_t>::max() - totalFrames)
            throw std::invalid_argument("durations exceed the frame count's range");
        totalFrames += duration;
    }
    const auto frames = static_cast<std::size_t>(totalFrames);
    Alignment alignment{std::vector<float>(durations.size() * frames, 0.0f), totalFrames};
    std::size_t start = 0;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        const auto duration = static_cast<std::size_t>(durations[i]);
        std::fill_n(alignment.matrix.begin() + static_cast<std::ptrdiff_t>(i * frames + start),
                    duration, 1.0f);
        start += duration;
    }
    return alignment;
}

// Multiplies channels x realN features by the realN x totalFrames alignment, which repeats each
// token's column for as many frames as it lasts. One channel with features 5 and 7 and durations 2
// and 1 gives 5, 5, 7.
std::vector<float> matmulAligned(std::span<const float> features, std::int64_t channels,
                                 std::int64_t realN, std::span<const float> alignment,
                                 std::int64_t totalFrames) {
    const int m = glueBlasSize(channels, "channels");
    const int k = glueBlasSize(realN, "token count");
    const int n = glueBlasSize(totalFrames, "frame count");
    requireGlueCount(features.size(), static_cast<std::size_t>(m) * k, "features");
    requireGlueCount(alignment.size(), static_cast<std::size_t>(k) * n, "alignment");
    std::vector<float> product(static_cast<std::size_t>(m) * n, 0.0f);
    // With no tokens the sum is empty, so the zero-filled product is already the answer; BLAS also
    // rejects a leading dimension of 0.
    if (product.empty() || k == 0)
        return product;
    using platform::dsp::blas::Transpose;
    // The leading dimensions are the row lengths of the three matrices: k for the features, n for
    // the alignment and the product.
    platform::dsp::blas::sgemm(Transpose::none, Transpose::none, m, n, k, 1.0f, features.data(), k,
                               alignment.data(), n, 0.0f, product.data(), n);
    return product;
}

std::vector<float> transposeLast2D(std::span<const float> values, std::size_t rows,
                                   std::size_t cols) {
    requireGlueCount(values.size(), rows * cols, "array");
    std::vector<float> transposed(values.size());
    // The row strides are cols for the source and rows for the result: 1 2 3 / 4 5 6 becomes 1 4 /
    // 2 5 / 3 6.
    if (!transposed.empty())
        platform::dsp::transpose(values, rows, cols, cols, transposed, rows);
    return transposed;
}

// Delays each channel by one frame: the first value is repeated and the last dropped, so 1, 2, 3
// becomes 1, 1, 2 and the length stays the same.
std::vector<float> hifiganShift(std::span<const float> values, std::size_t channels,
                                std::size_t frames) {
    requireGlueCount(values.size(), channels * frames, "array");
    // With no frames, out[0] would lie outside the array and frames - 1 would wrap.
    if (channels > 0 && frames == 0)
        throw std::invalid_argument("a shift needs at least one frame");
    std::vector<float> shifted(values.size());
    for (std::size_t c = 0; c < channels; ++c) {
        const float* row = values.data() + c * frames;
        float* out = shifted.data() + c * frames;
        out[0] = row[0];
        std::copy(row, row + frames - 1, out + 1);
    }
    return shifted;
}

// Entries below refSplit are mixed with alpha into ref128, the rest with beta into s128. A weight
// of 1 takes the sampled style and 0 the reference; alpha 0.3 with sampled 1 and reference 2 gives
// 0.3 + 1.4 = 1.7. The weights are not clamped, so values outside 0 to 1 extrapolate.
BlendedStyle blendStyle(std::span<const float> sPred256, std::span<const float> refS256,
                        float alpha, float beta) {
    constexpr auto dim = static_cast<std::size_t>(StyleTTS2Constants::styleDim);
    constexpr auto split = static_cast<std::size_t>(StyleTTS2Constants::refSplit);
    requireGlueCount(sPred256.size(), dim, "sampled style");
    requireGlueCount(refS256.size(), dim, "reference style");
    const float keepAlpha = 1.0f - alpha;
    const float keepBeta = 1.0f - beta;
    BlendedStyle blended{std::vector<float>(split), std::vector<float>(dim - split)};
    for (std::size_t i = 0; i < split; ++i)
        blended.ref128[i] = alpha * sPred256[i] + keepAlpha * refS256[i];
    for (std::size_t i = 0; i < dim - split; ++i)
        blended.s128[i] = beta * sPred256[split + i] + keepBeta * refS256[split + i];
    return blended;
}

}  // namespace sonavex::StyleTTS2GlueOps

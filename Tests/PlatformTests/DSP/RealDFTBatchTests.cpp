/*
 * Checks a batched real-to-complex transform against a directly summed DFT, along with its layout,
 * the independence of its frames and its refusals. A test makes a batch for a length and a frame
 * count, writes samples through frame(b), calls execute() and then reads real() and imag(). Both
 * outputs are bin-major: bin k of frame b sits at k * width + b, where width is frameCount(), the
 * requested count rounded up to a multiple of eight. Indexing by the requested count would read
 * the wrong cells whenever it is not such a multiple.
 */
#include "Platform/DSP/RealDFTBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "TestSupport/RandomValues.h"

using platform::dsp::RealDFTBatch;

namespace {

// The definition, summed in double precision, for bins 0 ... N/2.
void naiveSpectrum(const std::vector<float>& frame, std::vector<double>& real,
                   std::vector<double>& imag) {
    const std::size_t n = frame.size();
    // Whole-number division covers both parities: length 8 gives 5 bins, 7 gives 4, and 1 gives
    // the mean alone. assign() also clears the sums of the previous frame, since the caller reuses
    // both vectors.
    real.assign(n / 2 + 1, 0.0);
    imag.assign(n / 2 + 1, 0.0);
    for (std::size_t k = 0; k < real.size(); ++k) {
        for (std::size_t t = 0; t < n; ++t) {
            // k * t is reduced modulo n as an integer, which changes the angle by whole turns only
            // and keeps it below one turn, so cosine and sine stay accurate for large products.
            // With n = 8, k = 3 and t = 5, the product 15 becomes 7.
            const double angle =
                -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
            real[k] += frame[t] * std::cos(angle);
            imag[k] += frame[t] * std::sin(angle);
        }
    }
}

}  // namespace

TEST(RealDFTBatchTest, EveryFrameMatchesTheDefinitionBinMajor) {
    struct Case {
        std::size_t length;
        std::size_t frames;
    };
    // Even lengths go through the half-length transform, odd ones through the real-input plan;
    // frame counts below, at and above a multiple of eight.
    const Case cases[] = {{1, 1},   {2, 3},   {3, 8},    {7, 9},   {8, 16},   {15, 5},
                          {16, 32}, {256, 8}, {400, 11}, {401, 8}, {512, 32}, {1024, 3}};
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.length << " x " << testCase.frames);
        auto batch = RealDFTBatch::forward(testCase.length, testCase.frames);
        ASSERT_TRUE(batch.has_value());
        EXPECT_EQ(batch->length(), testCase.length);
        EXPECT_EQ(batch->binCount(), testCase.length / 2 + 1);
        // Rounds up to a multiple of eight: 11 frames give 18 / 8 * 8 = 16, and 8 stays 8.
        EXPECT_EQ(batch->frameCount(), (testCase.frames + 7) / 8 * 8);
        const std::size_t width = batch->frameCount();

        std::vector<std::vector<float>> frames;
        for (std::size_t b = 0; b < testCase.frames; ++b) {
            // The second argument differs for each frame, so a transform that swapped two slots
            // would miss the expected values. The samples are kept for the reference sum below.
            frames.push_back(
                testsupport::uniformRandomValues(testCase.length, static_cast<unsigned>(b + 1)));
            std::copy(frames.back().begin(), frames.back().end(), batch->frame(b).begin());
        }
        batch->execute();
        ASSERT_EQ(batch->real().size(), batch->binCount() * width);
        ASSERT_EQ(batch->imag().size(), batch->binCount() * width);

        // Rounding grows with the length; an unscaled transform of values in [-1, 1] has bins
        // of size up to about sqrt(length).
        const double tolerance = 1e-5 * std::sqrt(static_cast<double>(testCase.length)) * 4;
        // At length 400 the tolerance is 1e-5 * 20 * 4 = 8e-4 for each bin.
        std::vector<double> real, imag;
        for (std::size_t b = 0; b < testCase.frames; ++b) {
            naiveSpectrum(frames[b], real, imag);
            for (std::size_t k = 0; k < real.size(); ++k) {
                EXPECT_NEAR(batch->real()[k * width + b], real[k], tolerance)
                    << "frame " << b << " bin " << k;
                EXPECT_NEAR(batch->imag()[k * width + b], imag[k], tolerance)
                    << "frame " << b << " bin " << k;
            }
            // A real frame has a real mean and, for an even length, a real Nyquist bin.
            EXPECT_EQ(batch->imag()[b], 0.0f);
            // An odd length has no bin at exactly half the sampling rate, so its last bin may be
            // complex: at length 7 that is bin 3, short of 3.5.
            if (testCase.length % 2 == 0) {
                EXPECT_EQ(batch->imag()[(real.size() - 1) * width + b], 0.0f);
            }
        }
        // The frames past the caller's start as zeros and transform to zeros.
        for (std::size_t b = testCase.frames; b < width; ++b) {
            // With 11 frames the width is 16, so slots 11 to 15 are checked here; a count that is
            // already a multiple of eight leaves none.
            for (std::size_t k = 0; k < batch->binCount(); ++k) {
                EXPECT_EQ(batch->real()[k * width + b], 0.0f);
                EXPECT_EQ(batch->imag()[k * width + b], 0.0f);
            }
        }
    }
}

// Keeps one slot's samples fixed while the other 31 are rescaled, and compares its bins with exact
// equality instead of a tolerance.
TEST(RealDFTBatchTest, AFrameDependsOnItselfOnlyAndTheInputIsKept) {
    // The log-mel front end relies on this: a frame's features must not change with what its
    // neighbours in the block hold, not even in the last bit.
    for (const std::size_t length : {400u, 401u, 512u}) {
        SCOPED_TRACE(length);
        auto batch = RealDFTBatch::forward(length, 32);
        ASSERT_TRUE(batch.has_value());
        const std::size_t width = batch->frameCount();
        const auto kept = testsupport::uniformRandomValues(length, 99);
        // Slot 13 lies inside the second group of eight, with neighbours on both sides in that
        // group.
        const std::size_t slot = 13;
        std::vector<float> first(batch->real().size()), firstImag(batch->imag().size());

        // Scale 1 has to come first, because that pass stores the reference the later two are
        // compared with. At 1e4 the neighbours are large enough for a leak into the kept slot to
        // show, and at 0 they vanish.
        for (const float scale : {1.0f, 1e4f, 0.0f}) {
            for (std::size_t b = 0; b < width; ++b) {
                if (b == slot) {
                    continue;
                }
                auto other = testsupport::uniformRandomValues(length, static_cast<unsigned>(b + 7));
                for (float& value : other) {
                    value *= scale;
                }
                std::copy(other.begin(), other.end(), batch->frame(b).begin());
            }
            std::copy(kept.begin(), kept.end(), batch->frame(slot).begin());
            batch->execute();
            if (scale == 1.0f) {
                std::copy(batch->real().begin(), batch->real().end(), first.begin());
                std::copy(batch->imag().begin(), batch->imag().end(), firstImag.begin());
                continue;
            }
            // Only the kept slot's column is compared, as the other columns change with the scale.
            for (std::size_t k = 0; k < batch->binCount(); ++k) {
                ASSERT_EQ(batch->real()[k * width + slot], first[k * width + slot]) << k;
                ASSERT_EQ(batch->imag()[k * width + slot], firstImag[k * width + slot]) << k;
            }
        }
        // Executing leaves the frames as they were written.
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), batch->frame(slot).begin()));
    }
}

// The impulse at sample 0 meets angle 0 in each bin, so it gives 1 + 0i throughout. The 512 ones
// add up to 512 in bin 0 and cancel over whole turns elsewhere, which also shows that no 1/N
// scaling is applied.
TEST(RealDFTBatchTest, AnImpulseGivesAFlatSpectrumAndAConstantGivesOneBin) {
    auto batch = RealDFTBatch::forward(512, 8);
    ASSERT_TRUE(batch.has_value());
    std::fill(batch->frame(0).begin(), batch->frame(0).end(), 0.0f);
    batch->frame(0)[0] = 1.0f;
    std::fill(batch->frame(1).begin(), batch->frame(1).end(), 1.0f);
    batch->execute();
    for (std::size_t k = 0; k < batch->binCount(); ++k) {
        // Eight frames need no rounding up, so the stride is 8 itself, and + 1 selects the second
        // frame.
        EXPECT_FLOAT_EQ(batch->real()[k * 8], 1.0f) << k;
        EXPECT_NEAR(batch->imag()[k * 8], 0.0f, 1e-6f) << k;
        EXPECT_NEAR(batch->real()[k * 8 + 1], k == 0 ? 512.0f : 0.0f, 1e-3f) << k;
        EXPECT_NEAR(batch->imag()[k * 8 + 1], 0.0f, 1e-3f) << k;
    }
}

// Sizes of zero and of 2^40 come back as an empty optional, while a bad frame index throws.
TEST(RealDFTBatchTest, RefusesWhatItCannotTransform) {
    EXPECT_FALSE(RealDFTBatch::forward(0, 8).has_value());
    EXPECT_FALSE(RealDFTBatch::forward(512, 0).has_value());
    EXPECT_FALSE(RealDFTBatch::forward(std::size_t{1} << 40, 8).has_value());
    EXPECT_FALSE(RealDFTBatch::forward(512, std::size_t{1} << 40).has_value());

    auto batch = RealDFTBatch::forward(16, 5);
    ASSERT_TRUE(batch.has_value());
    // Five frames were asked for, but the slots run to the rounded-up width of 8, so 7 is the last
    // valid index.
    EXPECT_NO_THROW(batch->frame(7));
    EXPECT_THROW(batch->frame(8), std::out_of_range);
}

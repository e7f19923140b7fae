/*
 * Checks a combined pass for a dot product and two sums of squares, its single-result
 * counterparts, and a pass that finds a sum of squares with the largest magnitude. The combined
 * and single versions must agree to the last bit, so a change in the order of summation in one has
 * to be made in the others too. NaN spreads through the sums, but the peak passes over it.
 */
#include "Platform/DSP/VectorProducts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using platform::dsp::dotAndSquares;

TEST(VectorProductsTest, SumsMatchTheExactSumsAtEveryLength) {
    for (const std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 255u, 256u}) {
        std::vector<float> a(length);
        std::vector<float> b(length);
        double dot = 0;
        double squaresA = 0;
        double squaresB = 0;
        for (std::size_t i = 0; i < length; ++i) {
            a[i] = std::sin(static_cast<float>(i) + 1);
            b[i] = std::cos(static_cast<float>(i) * 0.5f);
            // Widening one factor makes the product double as well; a float product would be
            // rounded before it is added.
            dot += static_cast<double>(a[i]) * b[i];
            squaresA += static_cast<double>(a[i]) * a[i];
            squaresB += static_cast<double>(b[i]) * b[i];
        }
        const auto sums = dotAndSquares(a, b);
        EXPECT_NEAR(sums.dot, dot, 1e-4) << length;
        EXPECT_NEAR(sums.squaresA, squaresA, 1e-4) << length;
        EXPECT_NEAR(sums.squaresB, squaresB, 1e-4) << length;
        EXPECT_EQ(platform::dsp::dotProduct(a, b), sums.dot);
        EXPECT_EQ(platform::dsp::sumOfSquares(a), sums.squaresA);
    }
}

TEST(VectorProductsTest, TheShorterLengthCountsAndNaNSpreads) {
    const std::vector<float> a{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<float> b{1, 1, 1};
    // Only the first three values of a count, for its own squares too: 1 + 4 + 9 = 14, not the 385
    // of all ten.
    const auto sums = dotAndSquares(a, b);
    EXPECT_EQ(sums.dot, 6);
    EXPECT_EQ(sums.squaresA, 14);
    EXPECT_EQ(sums.squaresB, 3);
    std::vector<float> withNaN(20, 1.0f);
    withNaN[13] = std::nanf("");
    EXPECT_TRUE(std::isnan(platform::dsp::sumOfSquares(withNaN)));
}

TEST(VectorProductsTest, SquaresAndPeakGiveTheSumOfSquaresToTheBitAndTheLargestMagnitude) {
    const float nan = std::nanf("");
    // Lengths around the groups of eight and sixteen; the peak, negative or positive, in each
    // part of the pass (paired groups, a last whole group, the remainder), NaNs beside it.
    for (const std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 33u, 480u, 481u}) {
        // The step grows with the length to limit the work: at 481 it is 1 + 68 = 69, which gives
        // seven positions from 0 to 414.
        for (std::size_t peakAt = 0; peakAt < length; peakAt += 1 + length / 7) {
            std::vector<float> values(length);
            for (std::size_t i = 0; i < length; ++i) {
                values[i] = std::sin(static_cast<float>(i) * 0.7f + 0.3f);
            }
            // The sines stay within 1, so this is the only peak. Even positions make it negative,
            // which a search for the largest signed value would miss.
            values[peakAt] = peakAt % 2 == 0 ? -3.5f : 3.5f;
            const auto measured = platform::dsp::squaresAndPeak(values);
            EXPECT_EQ(measured.squares, platform::dsp::sumOfSquares(values)) << length;
            EXPECT_EQ(measured.peak, 3.5f) << length << " " << peakAt;
            // The NaN goes right after the peak, wrapping round to 0 at the end. At length 1 it
            // overwrites the peak itself, and with no number left the peak is 0.
            values[(peakAt + 1) % length] = nan;
            const auto withNaN = platform::dsp::squaresAndPeak(values);
            EXPECT_TRUE(std::isnan(withNaN.squares)) << length;
            EXPECT_EQ(withNaN.peak, length == 1 ? 0.0f : 3.5f) << length << " " << peakAt;
        }
    }
    const auto empty = platform::dsp::squaresAndPeak({});
    EXPECT_EQ(empty.squares, 0.0f);
    EXPECT_EQ(empty.peak, 0.0f);
    EXPECT_EQ(platform::dsp::squaresAndPeak(std::vector<float>(20, nan)).peak, 0.0f);
    const auto negativeZero = platform::dsp::squaresAndPeak(std::vector<float>(9, -0.0f));
    EXPECT_EQ(negativeZero.peak, 0.0f);
    // -0.0f compares equal to 0.0f, so the sign bit needs a check of its own.
    EXPECT_FALSE(std::signbit(negativeZero.peak));
}

/*
 * Compares elementwise float operations with the plain expression for each element, mostly by
 * exact equality. That ties them to the order and number of roundings: a fused multiply-add, which
 * rounds once, could differ in the last bit. An output or accumulator shorter than the inputs'
 * common count throws, and cells past that count stay as they were.
 */
#include "Platform/DSP/VectorArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace dsp = platform::dsp;

namespace {

// Eleven values: one block of eight and a remainder of three.
const std::vector<float> a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0.1f};
// 0.3f, like 0.1f above, has no exact binary form, so the remainder tests rounding as well.
const std::vector<float> b = {2, -1, 0.5f, 0, 1, 1, 1, 1, -2, 3, 0.3f};

}  // namespace

TEST(VectorArithmeticTest, EachOperationMatchesItsScalarExpressionOverBlocksAndRemainder) {
    std::vector<float> out(a.size());

    dsp::multiply(a, b, out);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(out[i], a[i] * b[i]) << i;
    }

    dsp::multiplyAdd(a, -0.97f, b, out);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(out[i], a[i] * -0.97f + b[i]) << i;
    }

    const std::vector<float> window = {0.5f, 0.3f, 1, 0.9f, 0.1f, 0.7f, 0.2f, 0.6f, 1.1f, 3, -1};
    dsp::multiplyAddMultiply(a, -0.97f, b, window, out);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(out[i], (a[i] * -0.97f + b[i]) * window[i]) << i;
    }

    dsp::squaredMagnitudes(a, b, out);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(out[i], a[i] * a[i] + b[i] * b[i]) << i;
    }

    // This operation works in place, so out starts as a copy and the expected values come from the
    // unchanged a.
    out = a;
    dsp::subtractThenDivide(out, 0.3f, 1.7f);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Multiplying by a rounded 1 / 1.7f instead of dividing could differ in the last bit.
        EXPECT_EQ(out[i], (a[i] - 0.3f) / 1.7f) << i;
    }

    std::vector<float> accumulator = b;
    dsp::multiplyAccumulate(a, 0.5f, accumulator);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(accumulator[i], b[i] + a[i] * 0.5f) << i;
    }

    // The call before changed the accumulator, so it is set afresh for each check.
    accumulator = b;
    dsp::accumulate(a, accumulator);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(accumulator[i], b[i] + a[i]) << i;
    }

    accumulator = window;
    dsp::accumulateSquaredDifferences(a, b, accumulator);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(accumulator[i], window[i] + (a[i] - b[i]) * (a[i] - b[i])) << i;
    }
}

TEST(VectorArithmeticTest, CountIsTheShortestInputAndTheOutputMustHoldIt) {
    std::vector<float> out(4, -1.0f);
    // Three values against eleven give three products, 1 * 2, 2 * -1 and 3 * 0.5, and the fourth
    // cell keeps its -1.
    dsp::multiply(std::span(a).first(3), b, out);
    EXPECT_EQ(out, (std::vector<float>{2, -2, 1.5f, -1}));

    std::vector<float> tooShort(2);
    EXPECT_THROW(dsp::multiply(a, b, tooShort), std::invalid_argument);
    EXPECT_THROW(dsp::multiplyAdd(a, 1.0f, b, tooShort), std::invalid_argument);
    EXPECT_THROW(dsp::multiplyAddMultiply(a, 1.0f, b, a, tooShort), std::invalid_argument);
    // Here the last input is the shortest: (1 + 2) * 1 = 3, (2 - 1) * 2 = 2 and (3 + 0.5) * 3 =
    // 10.5.
    dsp::multiplyAddMultiply(a, 1.0f, b, std::span(a).first(3), out);
    EXPECT_EQ(out, (std::vector<float>{3, 2, 10.5f, -1}));
    EXPECT_THROW(dsp::squaredMagnitudes(a, b, tooShort), std::invalid_argument);
    EXPECT_THROW(dsp::multiplyAccumulate(a, 1.0f, tooShort), std::invalid_argument);
    EXPECT_THROW(dsp::accumulate(a, tooShort), std::invalid_argument);
    EXPECT_THROW(dsp::accumulateSquaredDifferences(a, b, tooShort), std::invalid_argument);
}

TEST(VectorArithmeticTest, ClippingHoldsValuesToTheRangeAndNaNToItsFloor) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {-inf, -1, 0,   0.3f,          0.75f, 0.9f,
                                       1,    2,  inf, std::nanf(""), 0.5f};
    std::vector<float> out(values.size());
    // NaN compares false with both bounds, so the order of the comparisons decides what it
    // becomes; here it must be the lower bound. A NaN left in out would fail the check, as it
    // equals nothing.
    dsp::clip(values, 0, 0.75f, out);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0.3f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0, 0.5f}));
    std::vector<float> tooShort(2);
    EXPECT_THROW(dsp::clip(values, 0, 1, tooShort), std::invalid_argument);
}

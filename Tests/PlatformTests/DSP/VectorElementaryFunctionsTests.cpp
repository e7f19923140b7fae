/*
 * Checks a double-precision sum of exp(value - shift) over floats against std::exp added one value
 * at a time. The allowed error is relative to the sum, so an empty input must give exactly 0.
 */
#include "Platform/DSP/VectorElementaryFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

TEST(VectorElementaryFunctionsTest, SumOfExponentialsIsTheSoftmaxDenominatorInDouble) {
    // A vocabulary's scores (whole vector blocks and a remainder), and a few values.
    std::mt19937 generator(7);
    std::normal_distribution<float> score(0, 6);
    // 1024 groups of eight and 5 more.
    std::vector<float> scores(8197);
    for (float& value : scores) {
        value = score(generator);
    }
    const double largest = *std::max_element(scores.begin(), scores.end());
    const auto minusInfinity = -std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> cases = {
        scores, {}, {0}, {1.5f, -2, 3}, {minusInfinity, 0, minusInfinity, -1}};
    for (const auto& values : cases) {
        // Shifting by the largest score makes the largest term exp(0) = 1. The short cases go
        // unshifted; minus infinity adds 0, so the last one sums to 1 + exp(-1).
        const double shift = values.size() > 100 ? largest : 0;
        double expected = 0;
        for (const float value : values) {
            expected += std::exp(static_cast<double>(value) - shift);
        }
        EXPECT_NEAR(platform::dsp::sumOfExponentials(values, shift), expected, 1e-13 * expected)
            << values.size() << " values";
    }
}

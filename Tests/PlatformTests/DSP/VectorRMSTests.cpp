/*
 * Checks the square root of the mean square of floats, on small vectors and on a long sine. An
 * empty vector gives 0 instead of dividing by its zero count, and a NaN among the values makes the
 * result NaN.
 */
#include "Platform/DSP/VectorRMS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using platform::dsp::rootMeanSquare;

TEST(VectorRMSTest, MatchesTheDefinitionOnSmallVectors) {
    struct Case {
        std::vector<float> values;
        float rms;
    };
    // {3, -4} gives sqrt((9 + 16) / 2) = sqrt(12.5). The nine values of the last case have squares
    // that sum to 8 * 0.25 + 4 = 6.
    const Case cases[] = {
        {{}, 0},
        {{0, 0, 0}, 0},
        {{-2}, 2},
        {{3, -4}, std::sqrt(12.5f)},
        {{1, 1, 1, 1, 1}, 1},  // one past the four lanes
        {{1, -1, 1, -1, 1, -1, 1}, 1},
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 2}, std::sqrt((8 * 0.25f + 4) / 9)},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(rootMeanSquare(c.values), c.rms) << c.values.size() << " values";
    }
}

TEST(VectorRMSTest, GivesASinesLevelOverWholePeriods) {
    // A full-scale sine has an RMS of 1/sqrt(2); a million small values must not lose it to
    // single-precision summing.
    const std::size_t count = 1'000'000;
    std::vector<float> sine(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A period takes 100 samples, so the million hold 10,000 whole periods and the mean square
        // is half the squared amplitude.
        sine[i] = 0.001f * static_cast<float>(std::sin(2 * std::numbers::pi * i / 100.0));
    }
    EXPECT_NEAR(rootMeanSquare(sine), 0.001 / std::sqrt(2.0), 1e-9);
}

TEST(VectorRMSTest, ANaNMakesTheLevelNaN) {
    const std::vector<float> values = {1, std::numeric_limits<float>::quiet_NaN(), 1};
    EXPECT_TRUE(std::isnan(rootMeanSquare(values)));
}

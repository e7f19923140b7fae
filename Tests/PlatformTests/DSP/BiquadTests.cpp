#include "Platform/DSP/Biquad.h"

#include <gtest/gtest.h>

#include <vector>

using platform::dsp::BiquadCoefficients;
using platform::dsp::filterBiquad;

TEST(BiquadTest, ImpulseResponsesFollowTheDifferenceEquation) {
    struct Case {
        BiquadCoefficients coefficients;
        std::vector<float> response;
    };
    const Case cases[] = {
        // The default section passes the samples unchanged.
        {{}, {1, 0, 0, 0, 0}},
        // Feed-forward only: the taps appear in order.
        {{0.5f, 0.25f, 0.125f, 0, 0}, {0.5f, 0.25f, 0.125f, 0, 0}},
        // One pole at 0.5: y[n] = x[n] + 0.5·y[n−1].
        {{1, 0, 0, -0.5f, 0}, {1, 0.5f, 0.25f, 0.125f, 0.0625f}},
        // Both feedback terms: y = 1, −a1, a1² − a2, …
        {{1, 0, 0, -1, 0.5f}, {1, 1, 0.5f, 0, -0.25f}},
    };
    for (const Case& c : cases) {
        std::vector<float> samples{1, 0, 0, 0, 0};
        filterBiquad(samples, c.coefficients);
        EXPECT_EQ(samples, c.response);
    }
}

TEST(BiquadTest, StartsFromSilenceOnEveryCall) {
    std::vector<float> first{1, 0, 0};
    std::vector<float> second{1, 0, 0};
    filterBiquad(first, {1, 0, 0, -0.5f, 0});
    filterBiquad(second, {1, 0, 0, -0.5f, 0});
    EXPECT_EQ(first, second);
    std::vector<float> empty;
    filterBiquad(empty, {});
    EXPECT_TRUE(empty.empty());
}

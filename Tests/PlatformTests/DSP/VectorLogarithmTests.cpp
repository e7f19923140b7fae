/*
 * Checks log(1 - x) over floats against std::log1p in double precision. At 1e-7f, forming 1 - x in
 * single precision would lose most of x, since floats just below 1 lie about 6e-8 apart.
 */
#include "Platform/DSP/VectorLogarithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(VectorLogarithmTest, LogarithmOfOneMinusStaysExactNearZero) {
    // Eleven values: a vector block and a remainder.
    const std::vector<float> values = {0,     1e-7f, 1e-3f, 0.1f, 0.25f, 0.5f,
                                       0.75f, -0.5f, -3,    0.9f, 0.999f};
    std::vector<float> out(values.size());
    platform::dsp::logarithmOfOneMinus(values, out);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The small constant leaves some room at x = 0, where the relative part is 0.
        EXPECT_NEAR(out[i], std::log1p(-static_cast<double>(values[i])),
                    1e-6 * std::fabs(std::log1p(-static_cast<double>(values[i]))) + 1e-12)
            << values[i];
    }
}

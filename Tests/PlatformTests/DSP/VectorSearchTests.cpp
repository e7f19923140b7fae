#include "Platform/DSP/VectorSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using platform::dsp::maximumWithIndex;

TEST(VectorSearchTest, FindsTheLargestValueAndItsFirstPosition) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> values;
        float value;
        std::size_t index;
    };
    const Case cases[] = {
        {{1, 3, 2}, 3, 1},       {{5, 5, 1, 5}, 5, 0},      // ties: the lowest index
        {{-4, -2, -2}, -2, 1},   {{nan, 1, 2, nan}, 2, 2},  // NaNs never win
        {{-inf, -inf}, -inf, 0}, {{7}, 7, 0},
        {{}, -inf, 0},
    };
    for (const auto& c : cases) {
        const auto best = maximumWithIndex(c.values);
        EXPECT_EQ(best.value, c.value);
        EXPECT_EQ(best.index, c.index);
    }
}

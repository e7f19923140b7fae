/*
 * Checks a search for the largest float and the lowest index that holds it, on small cases and
 * then against a plain scan. The scan starts from minus infinity at index 0 and moves only to a
 * strictly greater value. That settles the edge cases: ties keep the first index, NaN loses
 * because comparisons with it are false, and input that is empty, all NaN or all minus infinity
 * gives index 0.
 */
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

TEST(VectorSearchTest, LongVectorsMatchAPlainScanWhereverTheMaximumAndItsTiesLie) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto plainScan = [](const std::vector<float>& values) {
        platform::dsp::MaximumWithIndex best{-std::numeric_limits<float>::infinity(), 0};
        for (std::size_t i = 0; i < values.size(); ++i) {
            // With >= the last of equal values would win, and a vector of minus infinities would
            // no longer give index 0.
            if (values[i] > best.value) {
                best = {values[i], i};
            }
        }
        return best;
    };
    // Lengths with and without a remainder past the groups of eight; the maximum and its ties
    // in different lanes, in the remainder, among NaNs and minus infinities.
    for (const std::size_t length : {8u, 17u, 64u, 67u}) {
        // 3 and 8 share no factor, so at lengths 64 and 67 these steps reach all eight lanes.
        for (std::size_t first = 0; first < length; first += 3) {
            // A gap of 8 puts the tie in the same lane one group away; the others put it in a
            // different lane.
            for (const std::size_t gap : {1u, 5u, 8u, 13u}) {
                std::vector<float> values(length);
                for (std::size_t i = 0; i < length; ++i) {
                    // The ordinary values run from 0 to 4, so the nines written below are the
                    // maximum. NaN is chosen first: index 28 is NaN, not minus infinity.
                    values[i] = i % 4 == 0 ? nan : i % 7 == 0 ? -inf : static_cast<float>(i % 5);
                }
                values[first] = 9;
                if (first + gap < length) {
                    values[first + gap] = 9;
                }
                // This tie comes before first and becomes the answer: with first = 9 and gap = 5
                // the nines sit at 4, 9 and, if it fits, 14, and the index is 4.
                if (first >= gap) {
                    values[first - gap] = 9;
                }
                const auto best = maximumWithIndex(values);
                const auto expected = plainScan(values);
                EXPECT_EQ(best.value, expected.value) << length << " " << first << " " << gap;
                EXPECT_EQ(best.index, expected.index) << length << " " << first << " " << gap;
            }
        }
        EXPECT_EQ(maximumWithIndex(std::vector<float>(length, nan)).index, 0u);
        EXPECT_EQ(maximumWithIndex(std::vector<float>(length, -inf)).index, 0u);
        std::vector<float> risingInLastLane(length, -inf);
        // A search that started from 0 instead of minus infinity would miss this negative maximum.
        risingInLastLane[length - 1] = -1;
        EXPECT_EQ(maximumWithIndex(risingInLastLane).index, length - 1);
    }
}

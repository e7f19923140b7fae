/*
 * Pins the exact strings two number formatters return: one gives the shortest text that reads back
 * as the same value, the other a fixed count of fraction digits.
 */
#include "Platform/Text/NumberFormatting.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::text::shortestDecimal;

TEST(NumberFormattingTest, ShortestDecimalKeepsAFractionAndRoundTrips) {
    EXPECT_EQ(shortestDecimal(48000.0), "48000.0");
    EXPECT_EQ(shortestDecimal(0.1), "0.1");
    EXPECT_EQ(shortestDecimal(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(shortestDecimal(-2.5), "-2.5");
    EXPECT_EQ(shortestDecimal(0.0), "0.0");
    EXPECT_EQ(shortestDecimal(1e-7), "1e-07");
    // The argument is a float: widened to double before formatting, it would come out as
    // 0.10000000149011612.
    EXPECT_EQ(shortestDecimal(0.1f), "0.1");
    EXPECT_EQ(shortestDecimal(std::nan("")), "nan");
    EXPECT_EQ(shortestDecimal(-INFINITY), "-inf");
}

TEST(NumberFormattingTest, FixedDecimalRoundsToTheFractionDigits) {
    using platform::text::fixedDecimal;
    EXPECT_EQ(fixedDecimal(2.5, 1), "2.5");
    EXPECT_EQ(fixedDecimal(1.0 / 3.0, 2), "0.33");
    EXPECT_EQ(fixedDecimal(0.125, 3), "0.125");
    EXPECT_EQ(fixedDecimal(1234.5678, 0), "1235");
    // Rounds to zero at one digit, yet the minus sign stays.
    EXPECT_EQ(fixedDecimal(-0.04, 1), "-0.0");
    // Long values are written whole.
    EXPECT_EQ(fixedDecimal(1e40, 1).size(), 43u);
}

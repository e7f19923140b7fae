#include "Platform/Text/NumberParsing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using platform::text::wholeNumber;
using platform::text::wholeNumberAllowingPlus;

TEST(NumberParsingTest, ReadsOnlyTheWholeTextAsANumberOfTheType) {
    EXPECT_EQ(wholeNumber<int>("206"), 206);
    EXPECT_EQ(wholeNumber<std::int64_t>("-12"), -12);
    EXPECT_EQ(wholeNumber<double>("2.5"), 2.5);
    for (const char* text : {"", " 1", "1 ", "1a", "+1", "0x10"}) {
        EXPECT_EQ(wholeNumber<int>(text), std::nullopt) << text;
    }
    EXPECT_EQ(wholeNumber<std::uint64_t>("-1"), std::nullopt);
    EXPECT_EQ(wholeNumber<int>("2147483648"), std::nullopt);
}

TEST(NumberParsingTest, TakesOnePlusBeforeTheDigitsWhenAllowed) {
    EXPECT_EQ(wholeNumberAllowingPlus<int>("+7"), 7);
    EXPECT_EQ(wholeNumberAllowingPlus<int>("-7"), -7);
    for (const char* text : {"+", "+-7", "++7", "+ 7"}) {
        EXPECT_EQ(wholeNumberAllowingPlus<int>(text), std::nullopt) << text;
    }
}

/*
 * Checks text-to-number conversions that give an empty optional when the text as a whole is not a
 * number of the type. The integer cases probe the ends of each type's range and the characters
 * next to the digits; the float cases follow the spellings strtof takes, except that leading
 * whitespace is refused. The loops stream the input text, so a failure names the case that broke.
 */
#include "Platform/Text/NumberParsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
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
    // A negative number is refused for an unsigned type, not wrapped round to its maximum as
    // strtoull would do.
    EXPECT_EQ(wholeNumber<std::uint64_t>("-1"), std::nullopt);
    // One more than the largest 32-bit int: overflow gives no value, not a clamped one.
    EXPECT_EQ(wholeNumber<int>("2147483648"), std::nullopt);
}

// Short runs of digits take a quicker path than long ones: both ends of it read alike.
TEST(NumberParsingTest, ReadsRunsOfDigitsOfEveryLengthTheTypeHolds) {
    EXPECT_EQ(wholeNumber<int>("000000007"), 7);
    EXPECT_EQ(wholeNumber<int>("999999999"), 999999999);
    EXPECT_EQ(wholeNumber<int>("2147483647"), 2147483647);
    // Eighteen digits always fit a signed 64-bit integer; with nineteen the value decides, as the
    // next two checks show.
    EXPECT_EQ(wholeNumber<std::int64_t>("999999999999999999"), 999999999999999999);
    EXPECT_EQ(wholeNumber<std::int64_t>("9223372036854775807"),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(wholeNumber<std::int64_t>("9223372036854775808"), std::nullopt);
    EXPECT_EQ(wholeNumber<std::uint64_t>("18446744073709551615"),
              std::numeric_limits<std::uint64_t>::max());
    // In ASCII '/' comes just before '0' and ':' just after '9', so a digit test off by one at
    // either end would let these through.
    for (const char* text : {"12a", "1/2", "9:", "12 "}) {
        EXPECT_EQ(wholeNumber<std::int64_t>(text), std::nullopt) << text;
    }
}

TEST(NumberParsingTest, TakesOnePlusBeforeTheDigitsWhenAllowed) {
    EXPECT_EQ(wholeNumberAllowingPlus<int>("+7"), 7);
    EXPECT_EQ(wholeNumberAllowingPlus<int>("-7"), -7);
    // Once the plus is taken a digit must follow, so a second sign, a space or the end of the text
    // fails.
    for (const char* text : {"+", "+-7", "++7", "+ 7"}) {
        EXPECT_EQ(wholeNumberAllowingPlus<int>(text), std::nullopt) << text;
    }
}

TEST(NumberParsingTest, ReadsAFloatAsTheCLibraryDoesInTheCLocale) {
    using platform::text::cLocaleFloat;
    struct Case {
        const char* text;
        float value;
    };
    // The hexadecimal forms scale by a power of two: 0x1p3 is 1 * 2^3 = 8 and 0X1.8P1 is 1.5 * 2 =
    // 3.
    const Case cases[] = {
        {"1.5", 1.5f},   {"-2", -2.0f},     {"+3", 3.0f}, {".5", 0.5f},  {"1e2", 100.0f},
        {"0x1p3", 8.0f}, {"0X1.8P1", 3.0f}, {"7.", 7.0f}, {"0.1", 0.1f}, {"-0", -0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cLocaleFloat(c.text), c.value) << c.text;
    }
    for (const char* word : {"inf", "INF", "-Infinity", "infinity"}) {
        const auto value = cLocaleFloat(word);
        ASSERT_TRUE(value.has_value()) << word;
        EXPECT_TRUE(std::isinf(*value)) << word;
    }
    // A NaN is unequal even to itself, so these need isnan where the table above can compare
    // values.
    for (const char* word : {"nan", "NaN", "-nan", "nan(123)"}) {
        const auto value = cLocaleFloat(word);
        ASSERT_TRUE(value.has_value()) << word;
        EXPECT_TRUE(std::isnan(*value)) << word;
    }
    // Beyond the range of a single-precision number: an infinity, as strtof gives.
    EXPECT_EQ(cLocaleFloat("1e39"), std::numeric_limits<float>::infinity());
    for (const char* text :
         {"", " 1.5", "\t1", "\n1", "1.5 ", "1,5", "abc", "1.5x", "--1", "+", "e5", "0x"}) {
        EXPECT_EQ(cLocaleFloat(text), std::nullopt) << '"' << text << '"';
    }
    // The explicit length of 3 carries the NUL and the 5 into the view, so stopping at the NUL
    // would wrongly read 1. The literal is split because \05 would be one octal escape.
    EXPECT_EQ(cLocaleFloat(std::string_view("1\0"
                                            "5",
                                            3)),
              std::nullopt);
}

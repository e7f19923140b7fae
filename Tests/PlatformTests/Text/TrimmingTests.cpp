#include "Platform/Text/Trimming.h"

#include <gtest/gtest.h>

using platform::text::collapsingWhiteSpace;
using platform::text::trimmingCharacters;
using platform::text::trimmingScalars;

TEST(TrimmingTest, TrimsTheGivenCharactersAtBothEndsOnly) {
    EXPECT_EQ(trimmingCharacters(" \t a b \r\n", " \t\r\n"), "a b");
    EXPECT_EQ(trimmingCharacters("\"quoted\"", "\""), "quoted");
    EXPECT_EQ(trimmingCharacters(" \t ", " \t"), "");
    EXPECT_EQ(trimmingCharacters("", " "), "");
}

TEST(TrimmingTest, TrimsTheScalarsThePredicatePicksAtBothEndsOnly) {
    const auto isDigit = [](char32_t scalar) { return scalar >= U'0' && scalar <= U'9'; };
    EXPECT_EQ(trimmingScalars(U"12\u00E9t\u00E93x45", isDigit), U"\u00E9t\u00E93x");
    EXPECT_EQ(trimmingScalars(U"123", isDigit), U"");
    EXPECT_EQ(trimmingScalars(U"", isDigit), U"");
}

TEST(TrimmingTest, CollapsesEveryRunOfWhiteSpaceToOneSpaceAndTrimsTheEnds) {
    EXPECT_EQ(collapsingWhiteSpace(" \t a \r\n\u3000 b\u00A0c  "), "a b c");
    EXPECT_EQ(collapsingWhiteSpace("\u2028\n "), "");
    EXPECT_EQ(collapsingWhiteSpace(""), "");
    EXPECT_EQ(collapsingWhiteSpace("x\xFFy"), "x\uFFFDy");
}

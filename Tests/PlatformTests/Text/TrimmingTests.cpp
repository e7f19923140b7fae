/*
 * Tests functions that strip the ends of a text: by a given set of characters, by a predicate over
 * scalars, or by fixed classes of white space. One of them also folds inner runs of white space to
 * a single space. The cases pair text that must go at the ends with the same kind of text inside,
 * which must stay or be folded.
 */
#include "Platform/Text/Trimming.h"

#include <gtest/gtest.h>

#include <string>

using platform::text::collapsingWhiteSpace;
using platform::text::trimmingCharacters;
using platform::text::trimmingScalars;
using platform::text::trimmingSpacesAndTabs;
using platform::text::trimmingWhitespaceAndNewlines;

TEST(TrimmingTest, TrimsTheGivenCharactersAtBothEndsOnly) {
    EXPECT_EQ(trimmingCharacters(" \t a b \r\n", " \t\r\n"), "a b");
    EXPECT_EQ(trimmingCharacters("\"quoted\"", "\""), "quoted");
    EXPECT_EQ(trimmingCharacters(" \t ", " \t"), "");
    EXPECT_EQ(trimmingCharacters("", " "), "");
}

TEST(TrimmingTest, TrimsTheScalarsThePredicatePicksAtBothEndsOnly) {
    const auto isDigit = [](char32_t scalar) { return scalar >= U'0' && scalar <= U'9'; };
    // From the back, 5 and 4 go and "x" stops the trim, so the 3 before it stays although it is a
    // digit.
    EXPECT_EQ(trimmingScalars(U"12\u00E9t\u00E93x45", isDigit), U"\u00E9t\u00E93x");
    EXPECT_EQ(trimmingScalars(U"123", isDigit), U"");
    EXPECT_EQ(trimmingScalars(U"", isDigit), U"");
}

TEST(TrimmingTest, CollapsesEveryRunOfWhiteSpaceToOneSpaceAndTrimsTheEnds) {
    EXPECT_EQ(collapsingWhiteSpace(" \t a \r\n\u3000 b\u00A0c  "), "a b c");
    EXPECT_EQ(collapsingWhiteSpace("\u2028\n "), "");
    EXPECT_EQ(collapsingWhiteSpace(""), "");
    // A byte that is not UTF-8 comes out as U+FFFD and does not count as white space.
    EXPECT_EQ(collapsingWhiteSpace("x\xFFy"), "x\uFFFDy");
}

// The two Unicode trims differ only in line breaks and the controls beside the tab: the table
// holds what each leaves of the same text.
TEST(TrimmingTest, TrimsSpacesAndTabsOrEveryWhiteSpaceAndLineBreakAtEitherEnd) {
    struct Case {
        const char* name;
        std::string text;
        std::string spacesAndTabs;
        std::string whitespaceAndNewlines;
    };
    // In "a \n" the line break comes last, so the trim of spaces and tabs stops there and keeps
    // the space before it too.
    const Case cases[] = {
        {"empty", "", "", ""},
        {"ASCII spaces and tabs", " \t a b \t ", "a b", "a b"},
        {"wide and no-break spaces", "\u3000\u00A0a\u2003", "a", "a"},
        {"line breaks", "\na\r\n", "\na\r\n", "a"},
        {"line and paragraph separators", "\u2028a\u2029", "\u2028a\u2029", "a"},
        {"next line and form feed", "\u0085\fa\v", "\u0085\fa\v", "a"},
        {"a space before a line break", "a \n", "a \n", "a"},
        {"ill-formed bytes repaired", "\xFF a \xFF", "\uFFFD a \uFFFD", "\uFFFD a \uFFFD"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(trimmingSpacesAndTabs(testCase.text), testCase.spacesAndTabs);
        EXPECT_EQ(trimmingWhitespaceAndNewlines(testCase.text), testCase.whitespaceAndNewlines);
    }
}

/*
 * Checks that trimmingPunctuation strips a fixed set of blanks and marks from both ends of a text
 * and leaves the inside alone.
 */
#include "TalvoroKit/TrimmedPunctuation.h"

#include <gtest/gtest.h>

#include "TalvoroKit/CorrectionLearner.h"

namespace talvoro::kit {
namespace {

TEST(TrimmedPunctuationTests, TrimsSpacesTabsAndTheTwentyTwoMarksAtBothEndsOnly) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\"'\u201C\u201D\u2018\u2019([{word}])", "word"},
        {".,!?;:\u2026-\u2013\u2014word\u2014\u2013-\u2026:;?!,.", "word"},
        {" \t\u00A0word\u3000 ", "word"},
        {"don't", "don't"},
        {"e.g.", "e.g"},
        {"\u201CToday", "Today"},
        // Line breaks are not trimmed, nor are other marks.
        {"\nword\n", "\nword\n"},
        {"*word/", "*word/"},
        {"\u00ABword\u00BB", "\u00ABword\u00BB"},
        {"...", ""},
        {"", ""},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(trimmingPunctuation(entry.text), entry.expected) << entry.text;
        // Both functions must give the same result for each row, so a change to one set of marks
        // has to reach the other.
        EXPECT_EQ(CorrectionLearner::trimPunctuation(entry.text), entry.expected);
    }
}

TEST(TrimmedPunctuationTests, IllFormedBytesBecomeReplacementCharacters) {
    // The parentheses go, but the invalid byte becomes U+FFFD, which is not a trimmed mark and
    // therefore stays in front of the word.
    EXPECT_EQ(trimmingPunctuation("(\xFFword)"), "\uFFFDword");
}

}  // namespace
}  // namespace talvoro::kit

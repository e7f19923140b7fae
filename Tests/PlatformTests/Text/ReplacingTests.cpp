/*
 * Runs replaceAll in place over a table of texts and compares each result with the expected
 * string.
 */
#include "Platform/Text/Replacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ReplacingTest, ReplacesEveryOccurrenceLeftToRightWithoutRescanning) {
    struct Case {
        std::string text;
        std::string from;
        std::string to;
        std::string expected;
    };
    // "aaa" is matched from the left, so the first two letters become "b" and the last stays. In
    // "ab" the inserted "aa" is not searched again. An empty pattern changes nothing.
    const std::vector<Case> cases = {
        {"a b  c", " ", "[SPACE]", "a[SPACE]b[SPACE][SPACE]c"},
        {"aaa", "aa", "b", "ba"},
        {"ab", "a", "aa", "aab"},
        {"l’été", "’", "'", "l'été"},
        {"(x)", "(", "«", "«x)"},
        {"unchanged", "z", "y", "unchanged"},
        {"drop the marks", " ", "", "dropthemarks"},
        {"", "a", "b", ""},
        {"empty pattern", "", "x", "empty pattern"},
    };
    for (const auto& [text, from, to, expected] : cases) {
        std::string replaced = text;
        platform::text::replaceAll(replaced, from, to);
        EXPECT_EQ(replaced, expected) << text << " / " << from;
    }
}

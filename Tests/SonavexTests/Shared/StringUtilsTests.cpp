/*
 * Pins down the edit distance in its two forms, with each insertion, deletion or substitution
 * costing one. Texts are compared by user-perceived character, so two encodings of the same
 * accented letter match and a joined emoji counts once, while vectors are compared element by
 * element.
 */
#include "Sonavex/Shared/StringUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sonavex::StringUtils;

TEST(StringUtilsTest, TextDistanceCountsUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        int distance;
    };
    // For the first row, k becomes s, e becomes i and a g is added, which makes 3.
    const Case cases[] = {
        {"classic example", "kitten", "sitting", 3},
        {"two substitutions", "book", "back", 2},
        {"empty against three letters", "", "abc", 3},
        {"three letters against empty", "abc", "", 3},
        {"identical", "vocabulary", "vocabulary", 0},
        {"precomposed against combining accent", "caf\xC3\xA9", "cafe\xCC\x81", 0},
        {"accent is a substitution, not an insertion", "cafe", "cafe\xCC\x81", 1},
        {"multi-byte letters count once", "\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\xB0\xD1\x80",
         1},
        {"emoji sequence is one character", "a\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "ab",
         1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(StringUtils::levenshteinDistance(testCase.first, testCase.second),
                  testCase.distance);
        // Swapping the texts turns insertions into deletions, which cost the same, so the distance
        // must not change.
        EXPECT_EQ(StringUtils::levenshteinDistance(testCase.second, testCase.first),
                  testCase.distance);
    }
}

TEST(StringUtilsTest, SequenceDistanceWorksOnAnyComparableElements) {
    const std::vector<int> first = {1, 2, 3, 4};
    const std::vector<int> second = {2, 3, 5, 4, 6};
    // Remove 1, insert 5 before 4, and append 6: three edits.
    EXPECT_EQ(StringUtils::levenshteinDistance(first, second), 3);
    EXPECT_EQ(StringUtils::levenshteinDistance(first, std::vector<int>{}), 4);

    const std::vector<std::string> words = {"the", "quick", "fox"};
    const std::vector<std::string> edited = {"the", "quack", "fox", "jumps"};
    // A changed word costs one however many letters differ: quick to quack is one edit, the added
    // jumps another.
    EXPECT_EQ(StringUtils::levenshteinDistance(words, edited), 2);

    // Texts given as std::string take the character overload, not a byte-wise comparison.
    EXPECT_EQ(StringUtils::levenshteinDistance(std::string("caf\xC3\xA9"), std::string("cafe")), 1);
}

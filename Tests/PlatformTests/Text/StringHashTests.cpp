/*
 * Checks that a string hash gives equal texts equal values, and a thousand similar texts distinct
 * ones of both signs.
 */
#include "Platform/Text/StringHash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using platform::text::seededStringHash;

TEST(StringHashTest, EqualTextsHashAlikeAndOthersSpreadOverEverySign) {
    EXPECT_EQ(seededStringHash("Ada"), seededStringHash(std::string("Ada")));
    EXPECT_EQ(seededStringHash(""), seededStringHash(""));
    std::set<std::int64_t> values;
    int negative = 0;
    for (int i = 0; i < 1000; ++i) {
        const auto value = seededStringHash("speaker-" + std::to_string(i));
        values.insert(value);
        negative += value < 0 ? 1 : 0;
    }
    EXPECT_EQ(values.size(), 1000u);
    // A fair sign gives about 500 negatives with a deviation near 16, so these bounds leave six
    // deviations on either side.
    EXPECT_GT(negative, 400);
    EXPECT_LT(negative, 600);
    // Texts that differ only in their length (a trailing zero byte) differ too.
    EXPECT_NE(seededStringHash(std::string_view("a\0", 2)), seededStringHash("a"));
}

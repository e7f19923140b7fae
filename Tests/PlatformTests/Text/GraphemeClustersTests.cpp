#include "Platform/Text/GraphemeClusters.h"

#include <gtest/gtest.h>

using platform::text::graphemeClusters;
using Clusters = std::vector<std::string>;

TEST(GraphemeClustersTest, SplitsTextIntoUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string text;
        Clusters clusters;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"ASCII", "ab c", {"a", "b", " ", "c"}},
        {"carriage return and line feed", "a\r\n\n", {"a", "\r\n", "\n"}},
        {"combining accent stays with its letter",
         "ne\xCC\x81"
         "e",
         {"n", "e\xCC\x81", "e"}},
        {"precomposed letter", "\xC3\xA9t\xC3\xA9", {"\xC3\xA9", "t", "\xC3\xA9"}},
        {"family emoji joined by zero-width joiners",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7x",
         {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "x"}},
        {"Hangul syllable from jamo", "\xE1\x84\x80\xE1\x85\xA1", {"\xE1\x84\x80\xE1\x85\xA1"}},
        {"ill-formed byte",
         "a\xFF"
         "b",
         {"a", "\xEF\xBF\xBD", "b"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(graphemeClusters(testCase.text), testCase.clusters);
    }
}

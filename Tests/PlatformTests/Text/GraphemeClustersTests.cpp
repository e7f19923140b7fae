#include "Platform/Text/GraphemeClusters.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/UnicodeScalars.h"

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

// Text whose every scalar stands alone (letters, punctuation, symbols, ideographs, controls) is
// cut scalar by scalar without the full rules; text holding a mark, a joiner, jamo or a regional
// indicator takes the rules. Both must cut alike: each text below is compared with its cut when
// a combining mark at the end sends the whole of it through the rules.
TEST(GraphemeClustersTest, TextsOfScalarsThatStandAloneCutAsTheFullRulesCutThem) {
    using platform::text::graphemeClusterViews;
    const auto ruledCut = [](const std::string& text) {
        const std::string marked = text + " \u0301";
        std::vector<std::string_view> clusters = graphemeClusterViews(marked);
        EXPECT_EQ(clusters.back(), " \u0301");
        clusters.pop_back();
        std::vector<std::string> cut(clusters.begin(), clusters.end());
        return cut;
    };
    const auto cut = [](const std::string& text) {
        const auto clusters = graphemeClusterViews(text);
        return std::vector<std::string>(clusters.begin(), clusters.end());
    };
    std::vector<char32_t> scalars;
    for (char32_t scalar = 1; scalar <= 0xFFFF; ++scalar) {
        if (scalar < 0xD800 || scalar > 0xDFFF) {
            scalars.push_back(scalar);
        }
    }
    for (char32_t scalar = 0x10000; scalar <= 0x10FFFF; scalar += 97) {
        scalars.push_back(scalar);
    }
    for (const char32_t extra : {0x1F1EB, 0x1F469, 0x1F3FB, 0xE0020, 0x11000, 0x1D165}) {
        scalars.push_back(extra);
    }
    std::size_t failures = 0;
    for (const char32_t scalar : scalars) {
        const std::string character = platform::text::utf8(scalar);
        const std::string text = "x" + character + character + "\r\n" + character + "\r";
        if (cut(text) != ruledCut(text) && ++failures <= 10) {
            ADD_FAILURE() << std::hex << static_cast<std::uint32_t>(scalar);
        }
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(
        cut("\u4E2D\r\n\u00E9\r\r\n\x01\u2014"),
        (std::vector<std::string>{"\u4E2D", "\r\n", "\u00E9", "\r", "\r\n", "\x01", "\u2014"}));
}

// Visiting the characters one by one gives the views the list holds, in the same order, whether
// every scalar stands alone or the full rules cut the text.
TEST(GraphemeClustersTest, VisitingGivesTheViewsOfTheList) {
    for (const std::string_view text :
         {std::string_view(""), std::string_view("\u4E2D\r\n\u00E9\r\r\n\x01\u2014"),
          std::string_view("e\u0301\u0316 \U0001F469\u200D\U0001F4BB\U0001F1EB\U0001F1F7\r\n")}) {
        std::vector<std::string_view> visited;
        platform::text::forEachGraphemeClusterView(
            text, [&visited](std::string_view character) { visited.push_back(character); });
        const std::vector<std::string_view> listed = platform::text::graphemeClusterViews(text);
        ASSERT_EQ(visited.size(), listed.size()) << text;
        for (std::size_t index = 0; index < listed.size(); ++index) {
            EXPECT_EQ(visited[index].data(), listed[index].data()) << text;
            EXPECT_EQ(visited[index], listed[index]) << text;
        }
    }
}

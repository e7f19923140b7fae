#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/SimpleVocabularyFormat.h"

#include <gtest/gtest.h>

#include <cstdint>

using sonavex::simple_vocabulary_format::entries;
using Entry = sonavex::simple_vocabulary_format::Entry;

TEST(SimpleVocabularyFormatTest, ReadsTermsAndAliasesLineByLine) {
    struct Case {
        const char* text;
        std::vector<Entry> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"# only comments\n\n   \n\t# indented comment\r\n", {}},
        {"Kubernetes", {{"Kubernetes", {}}}},
        {"  Kubernetes  \n", {{"Kubernetes", {}}}},
        // The term is trimmed, each alias is trimmed and the empty piece after the last comma
        // is dropped.
        {"   Nvidia : en vidia,  in video , ", {{"Nvidia", {"en vidia", "in video"}}}},
        {": alias only", {{"", {"alias only"}}}},
        {"a:b:c", {{"a", {"b:c"}}}},
        {"term:", {{"term", {}}}},
        {"term: , ,", {{"term", {}}}},
        {"x#y", {{"x#y", {}}}},
        // Every kind of line break ends a line.
        {"a\rb\r\nc\nd\u000Be\u000Cf\u0085g\u2028h\u2029i",
         {{"a", {}},
          {"b", {}},
          {"c", {}},
          {"d", {}},
          {"e", {}},
          {"f", {}},
          {"g", {}},
          {"h", {}},
          {"i", {}}}},
        // A no-break space is white space at the ends of a line and of a term.
        {"\u00A0term\u00A0: alias\u3000", {{"term", {"alias"}}}},
        // Line ends other than a tab are not trimmed from an alias inside the line: none can be
        // there, they end the line.
        {"t :\ta\t,b", {{"t", {"a", "b"}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entries(c.text), c.expected) << c.text;
    }
}

TEST(SimpleVocabularyFormatTest, LinesBreakAtTheUnicodeLineSeparatorsOnly) {
    for (const char32_t scalar : {U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u2028', U'\u2029'}) {
        EXPECT_TRUE(sonavex::simple_vocabulary_format::isLineBreak(scalar))
            << static_cast<std::uint32_t>(scalar);
    }
    for (const char32_t scalar : {U'\t', U' ', U'\u00A0', U'\u2027', U'\u202A', U'a'}) {
        EXPECT_FALSE(sonavex::simple_vocabulary_format::isLineBreak(scalar))
            << static_cast<std::uint32_t>(scalar);
    }
}

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerUTF8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using sonavex::IndexRange;
using UTF8 = sonavex::VocabularyRescorerUTF8;
using Ranges = std::vector<std::optional<IndexRange>>;

namespace sonavex {

void PrintTo(const IndexRange& range, std::ostream* stream) {
    *stream << range.lowerBound << ".." << range.upperBound;
}

}  // namespace sonavex

TEST(VocabularyRescorerUTF8Test, TheCharacterSetsHoldSingleCodePoints) {
    EXPECT_TRUE(UTF8::contains(UTF8::leadingQuotationWrappers, "«"));
    EXPECT_TRUE(UTF8::contains(UTF8::trailingQuotationWrappers, "」"));
    EXPECT_TRUE(UTF8::contains(UTF8::trailingSentencePunctuation, "…"));
    EXPECT_TRUE(UTF8::contains(UTF8::technicalPunctuation, "’"));
    for (const char* mark : {"?", "!", ":"}) {
        EXPECT_FALSE(UTF8::contains(UTF8::trailingSentencePunctuation, mark)) << mark;
        EXPECT_FALSE(UTF8::contains(UTF8::technicalPunctuation, mark)) << mark;
    }
    // A quotation mark with a combining mark is another character.
    EXPECT_FALSE(UTF8::contains(UTF8::leadingQuotationWrappers, "\"\u0301"));
    EXPECT_FALSE(UTF8::contains(UTF8::leadingQuotationWrappers, ""));
}

TEST(VocabularyRescorerUTF8Test, SubstringTakesByteOffsetsOnCharacterBoundaries) {
    const std::string text = "héllo wörld";  // é and ö take two bytes: 13 in all
    struct Case {
        IndexRange range;
        std::optional<std::string> part;
    };
    const Case cases[] = {
        {{0, 1}, "h"},           {{1, 3}, "é"},           {{0, 13}, text},
        {{13, 13}, ""},          {{7, 10}, "wö"},         {{1, 2}, std::nullopt},
        {{2, 3}, std::nullopt},  {{-1, 2}, std::nullopt}, {{3, 2}, std::nullopt},
        {{0, 14}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTF8::substring(text, c.range), c.part)
            << c.range.lowerBound << ".." << c.range.upperBound;
    }
    // Between a letter and its combining accent is inside one character.
    EXPECT_EQ(UTF8::substring("e\u0301x", {0, 1}), std::nullopt);
    EXPECT_EQ(UTF8::substring("e\u0301x", {0, 3}), "e\u0301");
}

TEST(VocabularyRescorerUTF8Test, SafeBoundariesAreLettersNumbersTechnicalMarksAndSymbols) {
    struct Case {
        const char* character;
        bool safe;
    };
    const Case cases[] = {
        {"a", true},       {"7", true},  {"Ⅻ", true},  {"½", true},       {"é", true},
        {"a\u0301", true}, {"#", true},  {".", true},  {"'", true},       {"’", true},
        {"@", true},       {"+", true},  {"€", true},  {"$", true},       {"+\u0301", true},
        {"?", false},      {"!", false}, {":", false}, {")", false},      {"\"", false},
        {" ", false},      {"©", false}, {"😀", false}, {"\u0301", false}, {"", false},
        {"(", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTF8::isSafeLexicalBoundary(c.character), c.safe) << c.character;
    }
}

TEST(VocabularyRescorerUTF8Test, LexicalRangesLoseWrappersAndSentencePunctuation) {
    struct Case {
        const char* text;
        IndexRange characters;
        std::optional<IndexRange> bytes;
    };
    const Case cases[] = {
        // « is two bytes, ë two: "Zoë" lies at bytes 2 to 6.
        {"«Zoë», she said", {0, 6}, IndexRange{2, 6}},
        {"«Zoë», she said", {7, 10}, IndexRange{10, 13}},
        {"really?", {0, 7}, std::nullopt},
        {"\"\"", {0, 2}, std::nullopt},
        {"\"", {0, 1}, std::nullopt},
        {"...", {0, 3}, std::nullopt},
        {"word...", {0, 7}, IndexRange{0, 4}},
        {"mail me@example.com.", {5, 20}, IndexRange{5, 19}},
        {"$5", {0, 2}, IndexRange{0, 2}},
        {"don't", {0, 5}, IndexRange{0, 5}},
        {"(word)", {0, 6}, std::nullopt},
        {"“fine”", {0, 6}, IndexRange{3, 7}},
        {"「東京」。", {0, 5}, IndexRange{3, 9}},
        {"abc", {1, 1}, std::nullopt},
        {"abc", {2, 1}, std::nullopt},
        {"abc", {0, 4}, std::nullopt},
        {"abc", {-1, 2}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTF8::lexicalUTF8Range(c.characters, c.text), c.bytes)
            << c.text << " " << c.characters.lowerBound << ".." << c.characters.upperBound;
    }
}

TEST(VocabularyRescorerUTF8Test, WordsPlacedInExactlyOneWayGetTheirRanges) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
        Ranges ranges;
    };
    const Case cases[] = {
        {"Hello, world. It's “fine”",
         {"Hello,", "world.", "It's", "“fine”"},
         {IndexRange{0, 5}, IndexRange{7, 12}, IndexRange{14, 18}, IndexRange{22, 26}}},
        // Leading and trailing punctuation and spaces are allowed around the words.
        {"  «Hi» !", {"«Hi»"}, {IndexRange{4, 6}}},
        // A word that keeps an unsafe end has no range of its own, the others do.
        {"Why? Because.", {"Why?", "Because."}, {std::nullopt, IndexRange{5, 12}}},
        // Words may touch.
        {"abc", {"ab", "c"}, {IndexRange{0, 2}, IndexRange{2, 3}}},
        // A letter the words lack, between them or after the last: no placement.
        {"Hello big world", {"Hello", "world"}, {std::nullopt, std::nullopt}},
        {"one two", {"one"}, {std::nullopt}},
        {"x one", {"one"}, {std::nullopt}},
        // Matched literally: letter case matters.
        {"Hello", {"hello"}, {std::nullopt}},
        // Two placements ("-" at either dash): none.
        {"a--b", {"a", "-", "b"}, {std::nullopt, std::nullopt, std::nullopt}},
        // A word never ends inside a character.
        {"e\u0301", {"e"}, {std::nullopt}},
        // An empty word spoils every entry.
        {"a b", {"a", ""}, {std::nullopt, std::nullopt}},
        {"a b", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTF8::alignBaseWordsToUTF8Ranges(c.text, c.words), c.ranges) << c.text;
    }
}

// Repetitive text with many separators: the memory of dead states keeps the search from
// revisiting what failed, so a long transcript that cannot be placed is settled quickly.
TEST(VocabularyRescorerUTF8Test, AlignmentOfALongUnplaceableTextEnds) {
    std::string text;
    std::vector<std::string> words;
    for (int index = 0; index < 400; ++index) {
        text += "a - - - ";
        words.push_back("a");
        words.push_back("-");
    }
    text += "z";  // a letter after the last word: no placement at all
    const auto ranges = UTF8::alignBaseWordsToUTF8Ranges(text, words);
    ASSERT_EQ(ranges.size(), words.size());
    EXPECT_EQ(ranges.front(), std::nullopt);
}

/*
 * Checks three text functions of TranscriberText: a similarity between 0 and 1, the regular
 * expression built from a phrase, and the rewriting of known terms to the spelling they are given
 * in. The pattern test spells out the word boundaries and separators as an expression, and the
 * casing table shows the same rules at work on whole sentences. The cases are independent, and a
 * failure prints the inputs or the name of its case.
 */
#include "TalvoroKit/TranscriberText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvoro::kit {
namespace {

TEST(TranscriberTextTests, SimilarityComparesUserPerceivedCharacters) {
    struct Case {
        const char* first;
        const char* second;
        double expected;
    };
    // The expected value is 1 minus the edits divided by the length of the longer text, counted in
    // characters. "zefrine" needs 3 edits to become the 9 characters of "zephyrine", hence 1 -
    // 3/9. Two empty texts have no length to divide by and count as equal.
    const Case cases[] = {
        {"", "", 1.0},
        {"abc", "", 0.0},
        {"", "abc", 0.0},
        {"abc", "abd", 1.0 - 1.0 / 3},
        {"thezephyrine", "zephyrine", 0.75},
        {"zefrine", "zephyrine", 1.0 - 3.0 / 9},
        {"zefrine", "zefrin", 1.0 - 1.0 / 7},
        {"caf\xC3\xA9", "cafe\xCC\x81", 1.0},  // é composed and decomposed
        {"Zephyrine", "zephyrine", 1.0 - 1.0 / 9},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\x8D", 0.0},  // one character each
        {"na\xC3\xAFve", "naive", 0.8},
    };
    for (const auto& entry : cases) {
        EXPECT_DOUBLE_EQ(TranscriberText::similarity(entry.first, entry.second), entry.expected)
            << entry.first << " / " << entry.second;
        EXPECT_DOUBLE_EQ(TranscriberText::similarity(entry.second, entry.first), entry.expected)
            << "symmetric for " << entry.first;
    }
}

TEST(TranscriberTextTests, APhraseWithoutWordsHasNoPattern) {
    for (const char* phrase : {"", "   ", "--", "!?", ".,-"}) {
        EXPECT_FALSE(TranscriberText::phrasePattern(phrase)) << '"' << phrase << '"';
    }
    const auto pattern = TranscriberText::phrasePattern(" don't  stop ");
    ASSERT_TRUE(pattern);
    // The outer spaces are dropped, and the guards at both ends refuse a neighbouring letter or
    // digit. The gap needs at least one separator, so joined words do not match.
    EXPECT_EQ(pattern->pattern(), R"((?<![\p{L}\p{N}])don't[\s,.-]+stop(?![\p{L}\p{N}]))");
}

TEST(TranscriberTextTests, CanonicalCasingWritesEachTermAsTheUserSpellsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> terms;
        std::string text;
        std::string expected;
    };
    // Terms run one after another over the already changed text. "iPhone Pro" first gives "iPhone
    // Pro max", then "pro" lowers its second word. With equal lengths the later term has the last
    // say, so "aBC" wins over "Abc".
    const Case cases[] = {
        {"a whole word", {"Zephyrine"}, "i met zephyrine.", "i met Zephyrine."},
        {"never inside a longer word",
         {"Zephyrine"},
         "zephyrines and azephyrine",
         "zephyrines and azephyrine"},
        {"two words over any separators",
         {"Blue Harbour"},
         "blue harbour, blue-harbour, blue, harbour and blue  .harbour",
         "Blue Harbour, Blue Harbour, Blue Harbour and Blue Harbour"},
        {"words must be separated", {"Blue Harbour"}, "blueharbour", "blueharbour"},
        {"every match, any capitals",
         {"Veltrane"},
         "VELTRANE veltrane VelTrane",
         "Veltrane Veltrane Veltrane"},
        {"digits bound a word", {"B2B"}, "b2b, b2bs, ab2b", "B2B, b2bs, ab2b"},
        {"letters beyond ASCII", {"Zo\xC3\xAB"}, "ZO\xC3\x8B's talk", "Zo\xC3\xAB's talk"},
        {"the apostrophe belongs to the word",
         {"O'Neill"},
         "o'neill and o neill",
         "O'Neill and o neill"},
        {"a term without words changes nothing", {"--"}, "a -- b", "a -- b"},
        {"no terms", {}, " as heard ", " as heard "},
        {"the term is inserted literally", {"$1 Deal"}, "1 deal", "$1 Deal"},
        {"longer terms first, the shorter one still applies inside",
         {"pro", "iPhone Pro"},
         "iphone pro max",
         "iPhone pro max"},
        {"terms of one length keep their order", {"Abc", "aBC"}, "abc", "aBC"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(TranscriberText::applyCanonicalCasing(entry.text, entry.terms), entry.expected)
            << entry.name;
    }
}

}  // namespace
}  // namespace talvoro::kit

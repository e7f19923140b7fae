// Tone sandhi of 不, 一 and third-tone runs, plain and with words and parts of speech.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinToneSandhi.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinToneSandhiPOS.h"

namespace {

using sonavex::MandarinPinyinNormalizer::Syllable;
using sonavex::MandarinToneSandhiPOS::WordRange;

struct Spoken {
    std::string base;
    int tone;
};

std::vector<Syllable> syllables(const std::vector<Spoken>& spoken) {
    std::vector<Syllable> result;
    for (const auto& [base, tone] : spoken) {
        result.push_back(Syllable{base, tone, false, false});
    }
    return result;
}

std::vector<int> tones(const std::vector<Syllable>& syllables) {
    std::vector<int> result;
    for (const auto& syllable : syllables) {
        result.push_back(syllable.tone);
    }
    return result;
}

TEST(MandarinToneSandhiTests, BuYiAndThirdTones) {
    struct Case {
        std::vector<Spoken> input;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {{{"bu", 4}, {"shi", 4}}, {2, 4}},
        {{{"bu", 4}, {"hao", 3}}, {4, 3}},
        {{{"yi", 1}, {"ge", 4}}, {2, 4}},
        {{{"yi", 1}, {"tian", 1}}, {4, 1}},
        {{{"yi", 1}, {"nian", 2}}, {4, 2}},
        {{{"yi", 1}, {"qi", 3}}, {4, 3}},
        {{{"yi", 1}, {"ge", 5}}, {1, 5}},
        {{{"ni", 3}, {"hao", 3}}, {2, 3}},
        {{{"wo", 3}, {"ye", 3}, {"hao", 3}}, {2, 2, 3}},
        {{{"hao", 3}}, {3}},
        {{{"hao", 3}, {"ma", 5}, {"ni", 3}, {"hao", 3}}, {3, 5, 2, 3}},
        // Pairs are taken from the start: yi still sees bu4 before bu becomes bu2.
        {{{"yi", 1}, {"bu", 4}, {"shi", 4}}, {2, 2, 4}},
        {{{"bu", 3}, {"shi", 4}}, {3, 4}},
    };
    for (const auto& [input, expected] : cases) {
        auto rewritten = syllables(input);
        sonavex::MandarinToneSandhi::apply(rewritten);
        EXPECT_EQ(tones(rewritten), expected) << input.front().base;
    }
}

TEST(MandarinToneSandhiTests, PartOfSpeechVariant) {
    struct Case {
        const char* name;
        std::vector<Spoken> input;
        std::vector<WordRange> words;
        std::vector<std::string> tags;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"A-not-A keeps bu4",
         {{"shi", 4}, {"bu", 4}, {"shi", 4}},
         {{0, 1}, {1, 2}, {2, 3}},
         {"v", "d", "v"},
         {4, 4, 4}},
        {"bu before a fourth tone", {{"bu", 4}, {"qu", 4}}, {{0, 1}, {1, 2}}, {"d", "v"}, {2, 4}},
        {"numeral yi keeps tone 1", {{"yi", 1}, {"tian", 1}}, {{0, 1}, {1, 2}}, {"m", "q"}, {1, 1}},
        {"yi inside a word changes", {{"yi", 1}, {"ding", 4}}, {{0, 2}}, {"d"}, {2, 4}},
        {"third tones within a word",
         {{"zhan", 3}, {"lan", 3}, {"guan", 3}},
         {{0, 3}},
         {"n"},
         {2, 2, 3}},
        {"third tones across words",
         {{"ni", 3}, {"hao", 3}, {"hao", 3}},
         {{0, 2}, {2, 3}},
         {"r", "a"},
         {2, 2, 3}},
        {"mismatched tags leave tones", {{"ni", 3}, {"hao", 3}}, {{0, 2}}, {}, {3, 3}},
        {"no words leave tones", {{"ni", 3}, {"hao", 3}}, {}, {}, {3, 3}},
        {"ranges past the end are cut", {{"ni", 3}, {"hao", 3}}, {{0, 9}}, {"x"}, {2, 3}},
    };
    for (const auto& [name, input, words, tags, expected] : cases) {
        auto rewritten = syllables(input);
        sonavex::MandarinToneSandhiPOS::apply(rewritten, words, tags);
        EXPECT_EQ(tones(rewritten), expected) << name;
    }
}

}  // namespace

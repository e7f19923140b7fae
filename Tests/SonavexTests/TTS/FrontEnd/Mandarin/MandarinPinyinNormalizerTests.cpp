// Pinyin syllables in tone-mark and tone-digit form: what reads as a syllable and what does not.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinNormalizer.h"

using sonavex::MandarinPinyinNormalizer::normalize;
using sonavex::MandarinPinyinNormalizer::parseDigitForm;
using sonavex::MandarinPinyinNormalizer::Syllable;

namespace {

TEST(MandarinPinyinNormalizerTests, ToneMarksGiveBaseAndTone) {
    struct Case {
        std::string reading;
        std::string base;
        int tone;
    };
    const std::vector<Case> cases = {
        {"hǎo", "hao", 3},
        {"ma", "ma", 5},
        {"lǜ", "lv", 4},
        {"nǚ", "nv", 3},
        {"ň", "n", 3},
        {"ń", "n", 2},
        {"ǹg", "ng", 4},
        {"ḿ", "m", 2},
        {"lü", "lv", 5},
        {"zhōng", "zhong", 1},
        {"xué", "xue", 2},
        {"yī", "yi", 1},
        // A later mark overrides an earlier one; digits and capitals stay as written, and a
        // capital with a mark is not a tone mark.
        {"hǎò", "hao", 4},
        {"Hǎo", "Hao", 3},
        {"ma2", "ma2", 5},
        {"Ǎ", "Ǎ", 5},
        // A mark written as a combining character is no tone mark either.
        {"ha\u0301o", "ha\u0301o", 5},
        // A mark joined by a combining character makes another character; other text stays.
        {"hǎ\u0301o", "hǎ\u0301o", 5},
        {"hǎo中", "hao中", 3},
        {"", "", 5},
    };
    for (const auto& [reading, base, tone] : cases) {
        EXPECT_EQ(normalize(reading), (Syllable{base, tone, false, false})) << reading;
    }
}

TEST(MandarinPinyinNormalizerTests, DigitFormReadsLettersAndTone) {
    struct Case {
        std::string token;
        std::optional<Syllable> expected;
    };
    const std::vector<Case> cases = {
        {"zi4", Syllable{"zi", 4, false, false}},
        {"ZI4", Syllable{"zi", 4, false, false}},
        {"Chong2", Syllable{"chong", 2, false, false}},
        {"ma5", Syllable{"ma", 5, false, false}},
        {"a1", Syllable{"a", 1, false, false}},
        {"lv4", Syllable{"lv", 4, false, false}},
        {"lü4", Syllable{"lv", 4, false, false}},
        {"LÜ3", Syllable{"lv", 3, false, false}},
        {"lu\u03084", Syllable{"lv", 4, false, false}},
        {"nüe4", Syllable{"nve", 4, false, false}},
        // The Kelvin sign lower-cases to k.
        {"\u212Aan4", Syllable{"kan", 4, false, false}},
        {"zi", std::nullopt},
        {"zi0", std::nullopt},
        {"zi6", std::nullopt},
        {"er2", Syllable{"er", 2, false, false}},
        {"lv3", Syllable{"lv", 3, false, false}},
        {"lü3", Syllable{"lv", 3, false, false}},
        {"1", std::nullopt},
        {"4", std::nullopt},
        {"", std::nullopt},
        {"z i4", std::nullopt},
        {"zi44", std::nullopt},
        {"zì4", std::nullopt},
        {"ǘ2", std::nullopt},
        {"重4", std::nullopt},
        {"zi４", std::nullopt},
        {"zi4\u0301", std::nullopt},
        {"zi\xFF"
         "4",
         std::nullopt},
    };
    for (const auto& [token, expected] : cases) {
        EXPECT_EQ(parseDigitForm(token), expected) << token;
    }
}

}  // namespace

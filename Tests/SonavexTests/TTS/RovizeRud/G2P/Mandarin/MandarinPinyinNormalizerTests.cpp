// Pinyin syllables written with a tone digit: what reads as a syllable and what does not.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinPinyinNormalizer.h"

using sonavex::MandarinPinyinNormalizer::parseDigitForm;
using sonavex::MandarinPinyinNormalizer::Syllable;

namespace {

TEST(MandarinPinyinNormalizerTests, DigitFormReadsLettersAndTone) {
    struct Case {
        std::string token;
        std::optional<Syllable> expected;
    };
    // The tone is one ASCII digit from 1 to 5 at the very end; the letters before it may hold no
    // digit, space or tone mark. So "zi44" fails on its first 4, and a full-width 4 is no tone. An
    // ü reads as v whether it is one character or u followed by U+0308.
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
        // Comparing whole optionals checks base, tone and both flags at once, and a refused token
        // must give nullopt, not a partly filled syllable.
        EXPECT_EQ(parseDigitForm(token), expected) << token;
    }
}

}  // namespace

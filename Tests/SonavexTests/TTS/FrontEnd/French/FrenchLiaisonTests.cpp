// Liaison: which readings begin with a vowel sound, and the consonant each row of the rule
// joins to a word's reading before one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/French/FrenchLiaison.h"

namespace french = sonavex::FrenchPhonology;

namespace {

TEST(FrenchLiaisonTests, StartsWithVowelLooksPastStressMarks) {
    struct Case {
        std::string phonemes;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"ami", true}, {"ˈami", true}, {"ˌˈɛ", true},  {"wazo", true},
        {"jø", true},  {"ɑ̃fɑ̃", true},  {"pɛʁ", false}, {"ˈpɛʁ", false},
        {"", false},   {"ˈˌ", false},  {"ɥit", false},
    };
    for (const auto& [phonemes, expected] : cases) {
        EXPECT_EQ(french::startsWithVowel(phonemes), expected) << phonemes;
    }
}

TEST(FrenchLiaisonTests, EachRowJoinsItsConsonant) {
    struct Case {
        std::string word;
        std::string phonemes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // s, x, z with a sounded s or z
        {"six", "sis", "siz"},
        {"dix", "dis", "diz"},
        {"fils", "fis", "fis"},
        {"ones", "ɔns", "ɔnsz"},
        // s, x, z with another final sound
        {"très", "tʁɛ", "tʁɛz"},
        {"après", "apʁɛ", "apʁɛz"},
        {"gris", "ɡʁi", "ɡʁi"},
        {"jus", "ʒy", "ʒy"},
        {"bébés", "bebe", "bebe"},
        {"les", "le", "lez"},
        {"des", "de", "dez"},
        {"deux", "dø", "døz"},
        {"aux", "o", "oz"},
        {"chez", "ʃˈe", "ʃˈez"},
        // n
        {"un", "œ̃", "œ̃n"},
        {"on", "ˈɔ̃", "ˈɔ̃n"},
        {"bien", "bjɛ̃", "bjɛ̃n"},
        {"main", "mɛ̃", "mɛ̃"},
        {"bon", "bɔn", "bɔn"},
        // t or d
        {"disent", "diz", "dizt"},
        {"font", "fɔ̃", "fɔ̃t"},
        {"sept", "sɛt", "sɛt"},
        {"grand", "ɡʁɑ̃", "ɡʁɑ̃t"},
        {"petit", "pəti", "pətit"},
        {"parlait", "paʁlɛ", "paʁlɛt"},
        {"parlaient", "paʁlɛ", "paʁlɛt"},
        {"chat", "ʃa", "ʃa"},
        {"pied", "pje", "pje"},
        // f
        {"neuf", "nœf", "nœv"},
        {"neuf", "nœ", "nœ"},
        {"chef", "ʃɛf", "ʃɛf"},
        // p
        {"trop", "tʁo", "tʁop"},
        {"beaucoup", "bokup", "bokup"},
        {"beaucoup", "boku", "bokup"},
        {"coup", "ku", "ku"},
        // other letters and odd input
        {"ami", "ami", "ami"},
        {"jusqu'", "ʒysk", "ʒysk"},
        {"'", "le", "le"},
        {"", "le", "le"},
        {"les", "ˈˌ", "ˈˌ"},
        {"les", "", ""},
        {"un", "œ̃ˈ", "œ̃ˈn"},
    };
    for (const auto& [word, phonemes, expected] : cases) {
        EXPECT_EQ(french::applyLiaison(word, phonemes), expected) << word << " " << phonemes;
    }
}

}  // namespace

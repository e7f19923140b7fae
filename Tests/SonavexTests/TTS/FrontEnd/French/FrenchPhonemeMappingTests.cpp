// The rewriting of plain IPA readings into the French voice's eSpeak-style notation, step by
// step with the spellings that decide, and the stress position the other French rules share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonemeMapping.h"

namespace french = sonavex::FrenchPhonology;

namespace {

// The sizes catch an added or lost symbol. The IPA g is U+0261 and not the ASCII letter, and the
// combining tilde is in neither set, since a nasal vowel is a base vowel followed by a tilde.
TEST(FrenchPhonemeMappingTests, SetsHoldExactlyTheirScalars) {
    EXPECT_EQ(french::vowels().size(), 13u);
    EXPECT_EQ(french::consonants().size(), 20u);
    EXPECT_TRUE(french::consonants().contains(U'\u0261'));
    EXPECT_FALSE(french::consonants().contains(U'g'));
    EXPECT_FALSE(french::vowels().contains(french::combiningTilde));
    EXPECT_FALSE(french::consonants().contains(french::combiningTilde));
    EXPECT_EQ(french::onsetSeconds(), (french::ScalarSet{U'ʁ', U'l', U'j'}));
}

// The index counts scalars, not bytes: "ɑ̃fɑ̃" is five scalars with its tildes, and its last vowel
// is at 3.
TEST(FrenchPhonemeMappingTests, StressFallsOnTheLastFullVowelSkippingOneFinalSchwa) {
    struct Case {
        std::u32string scalars;
        int index;
    };
    // In "tablə" the final schwa is passed over and the a at 1 is chosen. Only one is skipped, so
    // "əə" gives 0, and a lone "ə" gives 0 as the only vowel. Without a vowel the result is -1.
    const std::vector<Case> cases = {
        {U"tablə", 1}, {U"ə", 0},    {U"st", -1}, {U"", -1},     {U"ami", 2},
        {U"əə", 0},    {U"pələ", 1}, {U"ɑ̃fɑ̃", 3}, {U"ˈamiə", 3}, {U"ʁəstə", 1},
    };
    for (const auto& [scalars, index] : cases) {
        EXPECT_EQ(french::lastVowelIndex(scalars), index) << platform::text::utf8(scalars);
    }
}

// The spelling decides many of the changes, so the same reading appears with several words: "pti"
// gains a schwa for "petit" but stays as it is for "pétit", "pesit" and "aetit".
TEST(FrenchPhonemeMappingTests, RewritesReadingsByTheirSpelling) {
    struct Case {
        const char* why;
        std::string phonemes;
        std::string word;
        std::string expected;
    };
    // Rows with an empty word show the rules that need no spelling. Length matters too: "samədi"
    // has six scalars and loses its schwa, while "amən" with four keeps it. In "esese" for "esse"
    // only the first e opens, because one doubled consonant allows one change.
    const std::vector<Case> cases = {
        {"ɥ is y", "ɥit", "huit", "yit"},
        {"g is U+0261", "gaʁ", "gare", "\u0261aʁ"},
        {"h-aspiré mark and undertie dropped", "ʼaʁ‿ʁ", "", "aʁʁ"},
        {"written b heard as p", "apsɑ̃", "absent", "absɑ̃"},
        {"only the first p changes", "opstpk", "obscur", "obstpk"},
        {"no b in the spelling", "apsɑ̃", "apsent", "apsɑ̃"},
        {"first-syllable schwa restored", "pti", "petit", "pəti"},
        {"no schwa before an onset second", "ʁlɛ", "relais", "ʁlɛ"},
        {"no schwa before a doubled consonant", "ntwaje", "nettoyer", "ntwaje"},
        {"no schwa after a vowel letter", "pti", "aetit", "pti"},
        {"no schwa with é", "pti", "pétit", "pti"},
        {"no schwa before s", "pti", "pesit", "pti"},
        {"three letters suffice", "ptu", "pet", "pətu"},
        {"open e before a doubled consonant", "bel", "belle", "bɛl"},
        {"rr stands for ʁ", "teʁ", "terre", "tɛʁ"},
        {"one change per capture", "esese", "esse", "ɛsese"},
        {"œ before the stressed vowel closes", "œʁø", "heureux", "øʁø"},
        {"stressed œ before t closes", "nœtʁ", "neutre", "nøtʁ"},
        {"the letter œ keeps it", "œvʁ", "œuvre", "œvʁ"},
        {"stressed œ before ʁ stays", "sœʁ", "sœur", "sœʁ"},
        {"nasal œ stays", "œ̃di", "lundi", "œ̃di"},
        {"stressed ɔ stays", "pɔm", "pomme", "pɔm"},
        {"unstressed ɔ in an open syllable closes", "ʃɔze", "chose", "ʃoze"},
        {"unstressed ɔ in a closed syllable stays", "ɔktɔbʁ", "octobre", "ɔktɔbʁ"},
        {"unstressed ɔ kept by a doubled consonant", "pɔmje", "pommier", "pɔmje"},
        {"schwa between single consonants dropped", "samədi", "samedi", "samdi"},
        {"four scalars keep their schwa", "amən", "", "amən"},
        {"final schwa kept", "amanə", "", "amanə"},
        {"inner ɲ is nj", "aɲo", "agneau", "anjo"},
        {"final ɲ after a is nj", "ʃaɲ", "", "ʃanj"},
        {"final ɲ after i stays", "liɲ", "ligne", "liɲ"},
        {"glide after an obstruent-liquid cluster dropped", "uvʁije", "ouvrier", "uvʁie"},
        {"circumflex lengthens a stressed o", "kot", "côte", "koːt"},
        {"circumflex lengthens a stressed y", "myʁ", "mûr", "myːʁ"},
        {"circumflex over another vowel letter", "tɛt", "tête", "tɛt"},
        {"stress marks pass through", "ˈami", "ami", "ˈami"},
        {"empty reading", "", "", ""},
    };
    for (const auto& [why, phonemes, word, expected] : cases) {
        // The text in why is printed on failure, since a reading alone would not tell which rule a
        // row is about.
        EXPECT_EQ(french::mapToEspeak(phonemes, word), expected) << why;
    }
}

// No vowel, no spelling or broken UTF-8 must still give a defined result.
TEST(FrenchPhonemeMappingTests, OddReadingsGoThroughWithoutHarm) {
    const std::string longReading(1000, 'a');
    EXPECT_EQ(french::mapToEspeak(longReading, "a"), longReading);
    // Stress marks survive the mapping, while the undertie and the h aspiré mark are removed.
    EXPECT_EQ(french::mapToEspeak("ˈˌ‿ʼ", ""), "ˈˌ");
    // Each invalid byte becomes one replacement character, and the spelling may be invalid as
    // well.
    EXPECT_EQ(french::mapToEspeak("\xff\xfe", "\xff"), "\uFFFD\uFFFD");
}

}  // namespace

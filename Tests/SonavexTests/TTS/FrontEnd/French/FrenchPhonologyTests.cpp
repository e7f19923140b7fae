// The French rules over a small lexicon the test writes: lookups, stress, acronyms and
// spelling, and whole texts with elision, phrases, compounds, liaison and punctuation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/French/FrenchPhonology.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "TestSupport/TemporaryDirectory.h"

namespace french = sonavex::FrenchPhonology;
using french::Pronunciation;
using french::Stress;
using french::WordReading;
using sonavex::RovizeRudLexicon;

namespace {

// The entries reading "WRONG" are traps: if one shows up in a text's output, the lexicon was used
// where a citation reading, a clitic or the pieces of a compound should have won. "bonjour" is
// stored in two parts to show that they are joined, and the hAspire list marks "héros" without any
// mark in its reading.
RovizeRudLexicon phonologyLexicon() {
    const testsupport::TemporaryDirectory folder;
    return RovizeRudLexicon(folder.write("fr_lexicon_cache.json", R"({
        "lower": {
            "les": ["le"], "ami": ["ami"], "amis": ["ami"], "héros": ["eʁo"],
            "homme": ["ɔm"], "bonjour": ["bɔ̃ʒ", "ˈuʁ"], "enfants": ["ɑ̃fɑ̃"], "il": ["il"],
            "a": ["a"], "à": ["a"], "peut": ["pø"], "être": ["ɛtʁ"], "peut-être": ["WRONG"],
            "aujourd'hui": ["oʒuʁdɥi"], "avec": ["avɛk"], "otan": ["otɑ̃"], "h": ["aʃ"],
            "parce": ["paʁs"], "que": ["kə"], "dit": ["di"], "elle": ["ɛl"], "un": ["WRONG"],
            "est": ["WRONG"], "moi": ["mwa"], "donne": ["dɔn"], "vas": ["va"], "y": ["WRONG"]
        },
        "hAspire": ["héros"]
    })"));
}

class FrenchPhonologyTest : public ::testing::Test {
  protected:
    // Goes through the same two callbacks that a caller of the rules has to supply.
    std::string phonemize(const std::string& text) const {
        return french::phonemize(text, isLexiconEntry(), lookup());
    }

    // Asks the lexicon alone, so a word with only a citation reading, such as "six", is no entry
    // here although lookup() can read it.
    french::IsLexiconEntry isLexiconEntry() const {
        return [this](const std::string& word) { return lexicon.lookup(word).has_value(); };
    }

    // Like the function above, this captures the fixture, so neither result may outlive the test.
    french::Lookup lookup() const {
        return [this](const std::string& word) { return french::lookup(word, lexicon); };
    }

    const RovizeRudLexicon lexicon = phonologyLexicon();
};

// "un" and "est" have entries in the lexicon, yet the citation reading is returned. A lexicon
// reading also carries its h aspiré flag, true for "héros". The last check shows that citation
// readings need no lexicon at all.
TEST_F(FrenchPhonologyTest, LookupTakesCitationReadingsBeforeTheLexicon) {
    EXPECT_EQ(french::lookup("un", lexicon), Pronunciation::ipa("œ̃"));
    EXPECT_EQ(french::lookup("est", lexicon), Pronunciation::ipa("ɛ"));
    EXPECT_EQ(french::lookup("ami", lexicon), Pronunciation::lexicon("ami", false));
    EXPECT_EQ(french::lookup("héros", lexicon), Pronunciation::lexicon("eʁo", true));
    EXPECT_EQ(french::lookup("zorglub", lexicon), std::nullopt);
    EXPECT_EQ(french::lookup("fils", RovizeRudLexicon::empty()), Pronunciation::ipa("fis"));
}

// In "tablə" the mark goes before the a, since one final schwa is skipped. A reading without a
// vowel, such as "st", comes back without a mark.
TEST_F(FrenchPhonologyTest, StressGoesRightBeforeTheStressedVowel) {
    EXPECT_EQ(french::addStress("ami", Stress::primary), "amˈi");
    EXPECT_EQ(french::addStress("tablə", Stress::secondary), "tˌablə");
    EXPECT_EQ(french::addStress("ami", Stress::none), "ami");
    EXPECT_EQ(french::addStress("st", Stress::primary), "st");
    EXPECT_EQ(french::stripStress("ˌaˈmi"), "ami");
}

// The second member of a reading is the h aspiré flag.
TEST_F(FrenchPhonologyTest, WordReadingsByWhereTheyComeFrom) {
    struct Case {
        std::string word;
        Stress stress;
        WordReading expected;
    };
    // The stress asked for replaces the one stored: "bonjour" has a primary mark in the lexicon
    // but comes out with a secondary mark or none. A word found whole, such as "peut-être" here,
    // is not split. Otherwise its pieces are joined and an unreadable one adds nothing, so
    // "ami-zorglub" reads as "amˈi".
    const std::vector<Case> cases = {
        {"bonjour", Stress::primary, {"bɔ̃ʒˈuʁ", false}},
        {"bonjour", Stress::secondary, {"bɔ̃ʒˌuʁ", false}},
        {"bonjour", Stress::none, {"bɔ̃ʒuʁ", false}},
        {"ami", Stress::primary, {"amˈi", false}},
        {"héros", Stress::none, {"eʁo", true}},
        {"six", Stress::primary, {"sˈis", false}},
        {"pays", Stress::none, {"pɛi", false}},
        {"aujourd'hui", Stress::primary, {"oʒuʁdɥˈi", false}},
        {"peut-être", Stress::primary, {"WRONG", false}},
        {"ami-zorglub", Stress::primary, {"amˈi", false}},
        {"amis'elle", Stress::secondary, {"amiˌɛl", false}},
        {"zorglub", Stress::primary, {"", false}},
    };
    for (const auto& [word, stress, expected] : cases) {
        EXPECT_EQ(french::wordPhonemes(word, stress, lookup()), expected) << word;
    }
    // Answers every word with a leading h aspiré mark. The mark must turn into the flag and vanish
    // from the phonemes.
    const french::Lookup hAspireFallback = [](const std::string&) {
        return Pronunciation::ipa("ʼaʁiko");
    };
    EXPECT_EQ(french::wordPhonemes("haricots", Stress::primary, hAspireFallback),
              (WordReading{"aʁikˈo", true}));
}

// Spelling stops at five letters: "BCDFG" is spelled and "BCDFGH" is not. Lower case, digits and
// accented capitals are never spelled either.
TEST_F(FrenchPhonologyTest, AcronymsAreSpelledUnlessAVowelCapitalMakesThemAWord) {
    struct Case {
        std::string token;
        bool spelled;
    };
    const std::vector<Case> cases = {
        {"A", false},    {"Y", false},   {"M", true},     {"TGV", true},     {"SNCF", true},
        {"OTAN", false}, {"ONU", false}, {"BCDFG", true}, {"BCDFGH", false}, {"Bonjour", false},
        {"tgv", false},  {"É", false},   {"123", false},  {"ÇÀ", false},     {"😀", false},
    };
    for (const auto& [token, spelled] : cases) {
        EXPECT_EQ(french::isSpelledAcronym(token), spelled) << token;
    }
    // The last letter takes the primary stress and those before it the secondary one. In "a1b" the
    // digit is skipped, and a letter without a name, such as "é", gives nothing.
    EXPECT_EQ(french::spell("sncf"), "ˌɛsˌɛnsˌeˈɛf");
    EXPECT_EQ(french::spell("m"), "ˈɛm");
    EXPECT_EQ(french::spell("a1b"), "ˌabˈe");
    EXPECT_EQ(french::spell("y"), "i\u0261ʁˈɛk");
    EXPECT_EQ(french::spell("é"), "");
}

// Each row runs the whole chain from raw text to joined readings, so it also shows how the rules
// act on each other.
TEST_F(FrenchPhonologyTest, ReadsTexts) {
    struct Case {
        const char* why;
        std::string text;
        std::string expected;
    };
    // "les" has stress only at the end or before a pause, and its z only when nothing stands
    // between it and a vowel sound. A comma therefore changes both: "les amis" is "lez amˈi", but
    // "les, amis" is "lˈe, amˈi". "parce, que" likewise falls apart into two stressed words.
    const std::vector<Case> cases = {
        {"liaison before a vowel", "les amis", "lez amˈi"},
        {"no liaison before an h aspiré", "les héros", "le eʁˈo"},
        {"no liaison across punctuation; stress before a pause", "les, amis", "lˈe, amˈi"},
        {"the last word takes primary stress", "les", "lˈe"},
        {"secondary class", "avec les amis", "avˌɛk lez amˈi"},
        {"elided article", "l'homme", "lˈɔm"},
        {"typographic apostrophe", "l’homme", "lˈɔm"},
        {"elided article standing alone", "l' homme", "l ˈɔm"},
        {"elided conjunction", "jusqu'à", "ʒyskˈa"},
        {"a lexicon word with an apostrophe", "aujourd'hui", "oʒuʁdɥˈi"},
        {"guillemets become curly quotes", "« bonjour »", "“ bɔ̃ʒˈuʁ ”"},
        {"citation reading with nasal liaison", "un ami", "œ̃n amˈi"},
        {"voiced final s", "six enfants", "sˈiz ɑ̃fˈɑ̃"},
        {"phrase", "tout le monde est", "tulmˈɔ̃d ˈɛ"},
        {"phrase only over words", "parce, que", "pˈaʁs, kˈə"},
        {"phrase with a hyphen", "est-ce que", "ɛs kə"},
        {"euphonic t and unstressed clitic", "a-t-il", "atil"},
        {"compound pieces with inner liaison", "peut-être", "pˈøtˈɛtʁ"},
        {"moi after a hyphen is secondary", "donne-moi", "dˈɔnmwˌa"},
        {"clitic y after a hyphen", "vas-y", "vˈazi"},
        {"single capital A is a word", "A", "ˈa"},
        {"single capital M is spelled", "M", "ˈɛm"},
        {"acronym of consonants", "TGV", "tˌeʒˌevˈe"},
        {"acronym with a vowel read as a word", "OTAN", "otˈɑ̃"},
        {"digits dropped", "12 h", "ˈaʃ"},
        {"an unknown word is silent", "zorglub ami", "amˈi"},
        {"an unknown word between words", "les zorglub amis", "le amˈi"},
        {"punctuation sticks to the word before", "ami !ami.", "amˈi !amˈi."},
        {"combining marks composed first", "he\u0301ros", "eʁˈo"},
    };
    for (const auto& [why, text, expected] : cases) {
        EXPECT_EQ(phonemize(text), expected) << why;
    }
}

// Covers size as well as odd content: long input, emoji, stray combining marks, control characters
// and broken UTF-8.
TEST_F(FrenchPhonologyTest, AnyTextReadsWithoutHarm) {
    std::string megabyte;
    while (megabyte.size() < 1'000'000) {
        megabyte += "ami, ";
    }
    const std::string read = phonemize(megabyte);
    // One "amˈi, " takes seven bytes, because the stress mark has two, so fourteen bytes are
    // exactly two repeats.
    EXPECT_EQ(read.substr(0, 14), "amˈi, amˈi, ");
    for (const std::string text :
         {"", "   ", "😀🇫🇷", "\u0301\u0301a", "0123456789", "\x01\x02\t\x7f", "\xff\xfe ami \xc3"}) {
        EXPECT_NO_THROW(phonemize(text)) << text;
    }
    // Text without anything to read gives an empty string, not the spaces it was made of.
    EXPECT_EQ(phonemize(""), "");
    EXPECT_EQ(phonemize("   "), "");
    EXPECT_EQ(phonemize("0123456789"), "");
}

}  // namespace

// Plain ASCII text skips ICU on its way through the rules. A superscript two, a number the
// rules drop, sends the same text down the general path, and both must agree.
TEST_F(FrenchPhonologyTest, ASCIITextReadsAsTheGeneralPathDoes) {
    // Capitals are included because letter case must be handled alike on both paths: "L'HOMME"
    // still finds its elided article and "TOUT le Monde" its phrase.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"les amis", "lez amˈi"},
        {"Les AMIS", "lez amˈi"},
        {"L'HOMME, dit-il", "lˈɔm, dˈiil"},
        {"TOUT le Monde est", "tulmˈɔ̃d ˈɛ"},
        {"PARCE que", "paʁskˌə"},
        {"12 h", "ˈaʃ"},
        {"a-t-il", "atil"},
        {"TGV", "tˌeʒˌevˈe"},
        {"zorglub ami", "amˈi"},
        {"un ami !ami.", "œ̃n amˈi !amˈi."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phonemize(c.text), c.expected) << c.text;
        // The added character is outside ASCII but has no sound, so even the stress of the last
        // word must stay where it was.
        EXPECT_EQ(phonemize(c.text + "\u00B2"), c.expected) << c.text;
    }
}

// A plain IPA reading mapped once ahead reads exactly as the same reading mapped on the spot.
TEST_F(FrenchPhonologyTest, AReadingMappedAheadReadsAsOneMappedOnTheSpot) {
    // The words are ones whose mapping depends on the spelling, plus an h aspiré reading and an
    // empty one.
    const struct {
        std::string word;
        std::string reading;
    } cases[] = {
        {"petit", "pti"}, {"samedi", "samədi"}, {"haricots", "ʼaʁiko"}, {"côte", "kot"},
        {"belle", "bel"}, {"zorglub", ""},      {"absent", "apsɑ̃"},
    };
    for (const auto& c : cases) {
        // Stress is added after the mapping, so the two ways are compared under each kind.
        for (const Stress stress : {Stress::primary, Stress::secondary, Stress::none}) {
            const french::Lookup plain = [&](const std::string&) {
                return Pronunciation::ipa(c.reading);
            };
            // The spelling has to be given here, because the mapping happens now; the plain
            // reading above is mapped later, with the word being read as its spelling.
            const french::Lookup mapped = [&](const std::string&) {
                return Pronunciation::mapped(c.reading, c.word);
            };
            // Compares the h aspiré flag along with the phonemes, which matters for "haricots".
            EXPECT_EQ(french::wordPhonemes(c.word, stress, mapped),
                      french::wordPhonemes(c.word, stress, plain))
                << c.word;
        }
    }
}

// The StyleTTS2 phonemizer on small lexicon tables, with the shared G2P model's stand-ins in
// the test's own cache scripted per word (a list, nothing, a failure): the order of the word
// sources, letter spelling, the shorthand, the splitting of words, numbers, the log lines and
// the failure, and text no caller should send.

#include "Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace g2p = testsupport::g2p;

std::shared_ptr<const PronunciationLexicon> styleLowerTable() {
    return std::make_shared<const PronunciationLexicon>(PronunciationLexicon{
        {"hello", {"h", "ə", "l", "O"}},
        {"world", {"w", "ɜ", "ɹ", "l", "d"}},
        {"polish", {"p", "ɑ", "l", "ɪ", "ʃ"}},
        {"ai", {"A"}},
        {"us", {"ʌ", "s"}},
        {"don't", {"d", "O", "n", "t"}},
        {"wellknown", {"w", "ɛ", "l", "n", "O", "n"}},
        {"blank", {}},
        {"twenty", {"t", "w", "ɛ", "n", "t", "i"}},
        {"one", {"w", "ʌ", "n"}},
        {"two", {"t", "u"}},
        {"cafe\u0301", {"k", "æ", "f", "A"}},
    });
}

std::shared_ptr<const PronunciationLexicon> styleCaseSensitiveTable(bool withLetterI = true) {
    PronunciationLexicon table{
        {"Polish", {"p", "O", "l", "ɪ", "ʃ"}},
        {"AI", {"ˈ", "A", "I"}},
        {"A", {"A"}},
        {"N", {"ɛ", "n"}},
        {"S", {"ɛ", "s"}},
        {"U", {"j", "u"}},
    };
    if (withLetterI) {
        table.emplace("I", std::vector<std::string>{"I"});
    }
    return std::make_shared<const PronunciationLexicon>(std::move(table));
}

class StyleTTS2PhonemizerTest : public ::testing::Test {
  protected:
    StyleTTS2PhonemizerTest() {
        g2p::writeEnglishG2PWords(kokoro(),
                                  {{"blank", {{"b", "l", "æ", "ŋ", "k"}}},
                                   {"NASAXX", {{"n", "æ", "s", "A"}}},
                                   {"Oak", {}},
                                   {"boom", {.phonemes = {}, .fails = true}},
                                   {"ok", {{"O", "k", "A"}}}},
                                  model);
    }

    static std::filesystem::path kokoro() {
        return platform::system::homeDirectory() / ".cache/sonavex/Models/kokoro";
    }
    // How many words the model was asked for.
    std::size_t modelCalls() const { return model.log->encoderInputs().size(); }
    std::vector<std::string> lines() const { return capture.messages("StyleTTS2Phonemizer"); }
    bool logged(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    testsupport::TemporaryDirectory home;
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    platform::log::ScopedLogCapture capture;
    g2p::ScriptedG2POptions model;
    StyleTTS2Phonemizer phonemizer{styleLowerTable(), styleCaseSensitiveTable()};
};

TEST_F(StyleTTS2PhonemizerTest, WordsResolveInTheirOrderOfSources) {
    struct Case {
        const char* text;
        const char* ipa;
        std::size_t modelCalls;
    };
    const Case cases[] = {
        // Lexicon by key, punctuation passed through, shorthand expanded.
        {"Hello, world.", "həloʊ , wɜɹld .", 0},
        // The case-sensitive table by the word as written comes first.
        {"Polish polish", "poʊlɪʃ pɑlɪʃ", 0},
        // The overrides are spelled even though the lower table holds them.
        {"AI US", "eɪ aɪ ju ɛs", 0},
        // An initialism of 2 to 5 capitals is spelled; a longer one goes to the model.
        {"NASA NASAXX", "ɛn eɪ ɛs eɪ næseɪ", 1},
        // An empty lexicon list goes on to the model.
        {"blank", "blæŋk", 1},
        // Keys drop hyphens and keep the apostrophe.
        {"Well-Known DON'T", "wɛlnoʊn doʊnt", 0},
        // Numbers and roman enumerators are spelled first; "(" is asked of the model for nothing.
        {"21 (ii)", "twɛnti wʌn ( tu )", 2},
        // Shorthand capitals are expanded only in lexicon and model answers.
        {"Oak ok", "Oak oʊkeɪ", 2},
        // Keys compare under canonical equivalence.
        {"caf\u00e9", "kæfeɪ", 0},
        {"...", ". . .", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const std::size_t before = modelCalls();
        EXPECT_EQ(phonemizer.phonemize(test.text), test.ipa);
        EXPECT_EQ(modelCalls() - before, test.modelCalls);
    }
}

TEST_F(StyleTTS2PhonemizerTest, NoDigitReachesTheLexiconOrTheModel) {
    struct Case {
        const char* text;
        const char* ipa;
        std::size_t modelCalls;
    };
    const Case cases[] = {
        // Beyond the number words a number is read digit by digit.
        {"2121212121212121212121",
         "tu wʌn tu wʌn tu wʌn tu wʌn tu wʌn tu wʌn tu wʌn tu wʌn "
         "tu wʌn tu wʌn tu wʌn",
         0},
        // A digit touching a letter is read on its own.
        {"A2", "eɪ tu", 0},
        // Digit groups are read as one number; the model does not know "thousand".
        {"2,021", "tu thousand twɛnti wʌn", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const std::size_t before = modelCalls();
        EXPECT_EQ(phonemizer.phonemize(test.text), test.ipa);
        EXPECT_EQ(modelCalls() - before, test.modelCalls);
    }
}

TEST_F(StyleTTS2PhonemizerTest, WhiteSpaceAloneGivesNothingAndAsksNoOne) {
    for (const char* text : {"", "   ", " \n\t \u3000\u2028"}) {
        EXPECT_EQ(phonemizer.phonemize(text), "");
    }
    EXPECT_EQ(modelCalls(), 0u);
    EXPECT_TRUE(lines().empty());
}

// White space of any script is dropped at either end, one scalar or several bytes long, and
// kept inside; ill-formed bytes read as U+FFFD.
TEST(StyleTTS2PhonemizerTextTest, TheTextIsTrimmedOfWhiteSpaceAtEitherEnd) {
    EXPECT_EQ(StyleTTS2Phonemizer::textForPhonemizer("\u3000\u2003 a\u00A0b\u3000\n"), "a\u00A0b");
    EXPECT_EQ(StyleTTS2Phonemizer::textForPhonemizer("\u2003h\u00E9llo \u00F1"),
              "h\u00E9llo \u00F1");
    EXPECT_EQ(StyleTTS2Phonemizer::textForPhonemizer("\u00E9\u2028"), "\u00E9");
    EXPECT_EQ(StyleTTS2Phonemizer::textForPhonemizer(" \xFF a \u2029"), "\uFFFD a");
    EXPECT_EQ(StyleTTS2Phonemizer::textForPhonemizer("\u3000\u2028"), "");
}

TEST_F(StyleTTS2PhonemizerTest, WordsSplitAtWhiteSpaceAndAtEveryOtherCharacter) {
    // The model knows none of these words, so each token comes back as written, one space apart.
    EXPECT_EQ(phonemizer.phonemize("hello don\u2019t x-ray rock'n'roll a\u00a0b\u2003c x\u00b2!"),
              "həloʊ don \u2019 t x-ray rock'n'roll a b c x squared !");
}

TEST_F(StyleTTS2PhonemizerTest, LetterOverridesWithoutTheirLettersFallBackWithANotice) {
    // "AI" lacks its letter I: the case-sensitive "AI" answers; "US" is still spelled.
    const StyleTTS2Phonemizer withoutI(styleLowerTable(), styleCaseSensitiveTable(false));
    EXPECT_EQ(withoutI.phonemize("AI US"), "ˈeɪaɪ ju ɛs");
    EXPECT_TRUE(
        logged("Letter-name override 'AI' unspellable (missing per-letter lexicon "
               "entries); falling back to the bundled pronunciation"));

    // Without the case-sensitive "AI", the lower-case key answers.
    const StyleTTS2Phonemizer onlyA(styleLowerTable(), std::make_shared<const PronunciationLexicon>(
                                                           PronunciationLexicon{{"A", {"A"}}}));
    EXPECT_EQ(onlyA.phonemize("AI"), "eɪ");
    EXPECT_EQ(modelCalls(), 0u);
}

TEST_F(StyleTTS2PhonemizerTest, ModelFailuresAndMissingAnswersPassTheGraphemesWithALogLine) {
    EXPECT_EQ(phonemizer.phonemize("boom hello Oak"), "boom həloʊ Oak");
    EXPECT_TRUE(logged("G2P failed for 'boom': G2P decoder prediction failed.; passing graphemes"));
    EXPECT_TRUE(logged("G2P returned nil for 'Oak'; passing graphemes"));
    EXPECT_TRUE(logged("Phonemized 3 tokens \u2014 lexicon hits: 1, G2P fallback: 0"));
    EXPECT_EQ(model.log->violations(), std::vector<std::string>{});
}

TEST_F(StyleTTS2PhonemizerTest, TheSummaryIsLoggedOnlyWithALowerCaseTable) {
    const StyleTTS2Phonemizer withoutLower(std::make_shared<const PronunciationLexicon>(),
                                           styleCaseSensitiveTable());
    // The case-sensitive table, spelling and the model still work.
    EXPECT_EQ(withoutLower.phonemize("Polish NASA ok"), "poʊlɪʃ ɛn eɪ ɛs eɪ oʊkeɪ");
    for (const auto& line : lines()) {
        EXPECT_FALSE(line.starts_with("Phonemized")) << line;
    }
}

TEST_F(StyleTTS2PhonemizerTest, NothingResolvedFailsQuotingTheFirstFortyCharactersAsPassed) {
    // Leading blanks count; an accented letter and an emoji are one character each.
    const std::string text = "  Oak Oak e\u0301\U0001F600 Oak Oak Oak Oak Oak Oak Oak Oak Oak";
    const auto error = testsupport::failureOf<StyleTTS2Error>([&] { phonemizer.phonemize(text); });
    EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::phonemizationFailed);
    EXPECT_EQ(std::string(error.what()),
              "StyleTTS2 phonemization failed: no words resolved by lexicon or G2P (input='  Oak "
              "Oak e\u0301\U0001F600 Oak Oak Oak Oak Oak Oak Oak')");
    // A model that failed resolves nothing either.
    EXPECT_EQ(
        testsupport::failureOf<StyleTTS2Error>([&] { phonemizer.phonemize("boom"); }).errorCase(),
        StyleTTS2Error::Case::phonemizationFailed);
}

TEST_F(StyleTTS2PhonemizerTest, AModelThatCannotLoadIsNothingInCIAndAFailureElsewhere) {
    std::filesystem::remove_all(kokoro());
    EXPECT_EQ(phonemizer.phonemize("hello zed"), "həloʊ zed");
    const auto all = lines();
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& line) {
        return line.starts_with(
                   "G2P failed for 'zed': Failed to load G2P g2p_vocab.json: "
                   "g2p_vocab.json not found at ") &&
               line.ends_with("; passing graphemes");
    }));

    capture.clear();
    const testsupport::ScopedEnvironmentVariable ci{"CI", "true"};
    EXPECT_EQ(phonemizer.phonemize("hello zed"), "həloʊ zed");
    EXPECT_TRUE(logged("G2P returned nil for 'zed'; passing graphemes"));
}

TEST_F(StyleTTS2PhonemizerTest, EncodeGivesThePadThenTheSymbolsOfThePhonemes) {
    EXPECT_EQ(phonemizer.encode("Hello, world."),
              StyleTTS2TextCleaner::encode("həloʊ , wɜɹld .", true));
    EXPECT_EQ(phonemizer.encode("Hello").front(), 0);
}

TEST_F(StyleTTS2PhonemizerTest, ShorthandCapitalsExpandOnlyAsCharactersOfTheirOwn) {
    struct Case {
        const char* phonemes;
        const char* expanded;
    };
    const Case cases[] = {
        {"AIOWY", "eɪaɪoʊaʊɔɪ"},
        {"ˈAbc", "ˈeɪbc"},
        {"hɛlˈO", "hɛlˈoʊ"},
        {"aiowyEU", "aiowyEU"},
        // A capital carrying a mark is another character.
        {"A\u0301Oː", "A\u0301oʊː"},
        {"", ""},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(StyleTTS2Phonemizer::expandMisakiShorthand(test.phonemes), test.expanded)
            << test.phonemes;
    }
}

TEST_F(StyleTTS2PhonemizerTest, TextNoCallerShouldSendIsReadOrPassedOnWithALogLine) {
    // Ill-formed bytes read as U+FFFD, which the model is asked for like any other character;
    // control characters, emoji and a combining mark without its letter alike.
    EXPECT_EQ(phonemizer.phonemize("hello\xFF\xFEworld"), "həloʊ \uFFFD \uFFFD wɜɹld");
    EXPECT_EQ(phonemizer.phonemize("\u0301world hello\x01\U0001F44D\U0001F3FD"),
              "\u0301 wɜɹld həloʊ \x01 \U0001F44D\U0001F3FD");
    EXPECT_TRUE(logged("G2P returned nil for '\U0001F44D\U0001F3FD'; passing graphemes"));
    EXPECT_TRUE(logged("G2P returned nil for '\x01'; passing graphemes"));

    // A megabyte of words: every one spoken, none lost.
    std::string text;
    std::string expected;
    while (text.size() < (1u << 20)) {
        text += "hello world, ";
        expected += "həloʊ wɜɹld , ";
    }
    expected.pop_back();
    EXPECT_EQ(phonemizer.phonemize(text), expected);
}

}  // namespace
}  // namespace sonavex::tests

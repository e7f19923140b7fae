// The Kokoro manager's English front end: the lexicon file, the neural model's stand-in (which
// spells a word's letters back), the vocabulary's punctuation, the flap written "T", the
// phonemizer kept only when fully built, the custom lexicon, the preparation flag and clean-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudEnglishFrontEnd.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudSpeakingFixture.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRovizeRudEnglishLexicon = R"({
  "lower": {"hello": ["h", "ə", "l", "ɔ"], "there": ["ð", "ɛ", "ɹ"],
            "water": ["w", "ɔ", "ɾ", "ə", "ɹ"], "two": ["t", "u"]},
  "caseSensitive": {"Hello": ["h", "ə", "l", "ɔ"]}
})";

class RovizeRudEnglishFrontEndTest : public RovizeRudSpeakingFixture {
  protected:
    RovizeRudEnglishFrontEndTest() {
        writeRovizeRudEnglishG2P(g2p);
        writeLexicon(kRovizeRudEnglishLexicon);
    }

    static fs::path kokoro() { return defaultModels() / "kokoro"; }
    static void writeLexicon(const std::string& json) {
        platform::files::writeAtomically(kokoro() / "us_lexicon_cache.json", json);
    }
    std::size_t neuralRuns() const { return g2p.log->encoderInputs().size(); }
    std::vector<std::string> warnings() const { return logged("RovizeRudManager"); }

    testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    testsupport::g2p::ScriptedG2POptions g2p;
    RovizeRudManager speaker = manager(RovizeRudVariant::english);
};

TEST_F(RovizeRudEnglishFrontEndTest, LexiconNeuralModelAndVocabularyMakeThePhonemes) {
    // "?" is not in the vocabulary and goes; "," is and stays. "zork" comes from the neural
    // model, the flap of "water" is written "T", and "2" is read as "two".
    EXPECT_EQ(speaker.phonemes("Hello there, water? zork 2"), "həlɔ ðɛɹ, wɔTəɹ zork tu");
    EXPECT_EQ(neuralRuns(), 1u);
    const auto result = speaker.synthesizeDetailed("water 2", std::nullopt, 1.0f);
    EXPECT_EQ(result.normalizedText, "water two");
    EXPECT_EQ(result.phonemes, "wɔTəɹ tu");
    EXPECT_EQ(spokenChunks(), std::vector<std::string>{"wɔTəɹ tu"});
    EXPECT_TRUE(warnings().empty());
    // The phonemizer is kept: the next request builds nothing and asks no file of the hub.
    const auto requests = hub.requests().size();
    EXPECT_EQ(speaker.phonemes("there"), "ðɛɹ");
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(RovizeRudEnglishFrontEndTest, GroupedAndGluedNumbersAreSpokenNotDropped) {
    const auto result = speaker.synthesizeDetailed("water 2,002", std::nullopt, 1.0f);
    EXPECT_EQ(result.normalizedText, "water two thousand two");
    EXPECT_EQ(result.phonemes, "wɔTəɹ tu thousand tu");
    EXPECT_EQ(speaker.phonemes("hello2"), "həlɔ tu");
}

TEST_F(RovizeRudEnglishFrontEndTest, EmptyAndUnspeakableTextIsThePhonemizersRefusal) {
    for (const std::string text : {"", " \n\t "}) {
        EXPECT_EQ(rovizeRudFailureOf([&] { speaker.synthesizeDetailed(text, std::nullopt, 1.0f); }),
                  RovizeRudError::inputProcessingFailed("(empty input)"));
    }
    EXPECT_TRUE(chunkIds.empty());
}

TEST_F(RovizeRudEnglishFrontEndTest, OddTextIsSpokenForWhatItsWordsSay) {
    struct Row {
        std::string text;
        std::string phonemes;
    };
    // Ill-formed bytes, control characters and emoji say nothing and part words; a word with a
    // combining mark is read as the word without it.
    const std::vector<Row> rows{
        {"hello \xff\xfe there", "həlɔ ðɛɹ"},
        {"hello\x01there\x7f", "həlɔ ðɛɹ"},
        {"hello \U0001F600 there", "həlɔ ðɛɹ"},
        {"he\u0301llo", "həlɔ"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        chunkIds.clear();
        const auto result = speaker.synthesizeDetailed(row.text, std::nullopt, 1.0f);
        EXPECT_EQ(result.phonemes, row.phonemes);
        EXPECT_EQ(spokenChunks(), std::vector<std::string>{row.phonemes});
    }
    // Text with no word at all is refused by name.
    EXPECT_EQ(
        rovizeRudFailureOf([&] { speaker.synthesizeDetailed("\U0001F600 ?", std::nullopt, 1.0f); }),
        RovizeRudError::inputProcessingFailed("produced no phonemes for input '\U0001F600 ?'"));
}

// A lowered or raised digit alone once reached the phonemizer, which found no word in it and
// refused the text ("produced no phonemes"); it is read as words first.
TEST_F(RovizeRudEnglishFrontEndTest, LoweredAndRaisedDigitsReachThePhonemizerAsWords) {
    const struct {
        std::string text;
        std::string handed;
    } rows[] = {{"\u2082", "two"}, {"x\u00B2", "x squared"}, {"\u2082 water", "two water"}};
    for (const auto& row : rows) {
        const std::string handed = RovizeRudEnglishFrontEnd::textForPhonemizer(row.text);
        EXPECT_EQ(handed, row.handed) << row.text;
        EXPECT_FALSE(EnglishTextNormalizer::containsDigit(handed)) << row.text;
    }
    EXPECT_EQ(speaker.phonemes("\u2082"), "tu");
    EXPECT_EQ(speaker.synthesizeDetailed("\u2082 water", std::nullopt, 1.0f).phonemes, "tu wɔTəɹ");
}

TEST_F(RovizeRudEnglishFrontEndTest, AnUnavailableLexiconLeavesTheNeuralModelAndIsTriedAgain) {
    writeLexicon("not json");
    EXPECT_EQ(speaker.phonemes("hello, there"), "hello, there");
    const auto lines = warnings();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("English lexicon unavailable ("));
    EXPECT_NE(lines[0].find("Failed to load lexicon cache"), std::string::npos);
    EXPECT_TRUE(lines[0].ends_with("); using BART G2P only"));

    writeLexicon(kRovizeRudEnglishLexicon);
    EXPECT_EQ(speaker.phonemes("hello, there"), "həlɔ, ðɛɹ");
}

TEST_F(RovizeRudEnglishFrontEndTest, ALexiconNowhereToBeHadLeavesTheNeuralModelQuietly) {
    fs::remove(kokoro() / "us_lexicon_cache.json");
    // Not on the hub either: the downloader says so, the manager says nothing more.
    EXPECT_EQ(speaker.phonemes("hello, there"), "hello, there");
    EXPECT_TRUE(warnings().empty());

    writeLexicon(kRovizeRudEnglishLexicon);
    EXPECT_EQ(speaker.phonemes("hello, there"), "həlɔ, ðɛɹ");
}

TEST_F(RovizeRudEnglishFrontEndTest, AStoreThatCannotLoadLeavesNoPunctuationAndIsTriedAgain) {
    unpublish("ANE/vocab.json");
    EXPECT_EQ(speaker.phonemes("hello, there"), "hello there");
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_TRUE(warnings()[0].starts_with("English lexicon unavailable ("));

    publishSpeakingPack("ANE", "af_heart.bin");
    EXPECT_EQ(speaker.phonemes("hello, there"), "həlɔ, ðɛɹ");
}

TEST_F(RovizeRudEnglishFrontEndTest, CustomLexiconAndCleanupRebuildThePhonemizer) {
    EXPECT_EQ(speaker.phonemes("zork"), "zork");
    speaker.setEnglishCustomLexicon({{"zork", "zɔɹk"}});
    EXPECT_EQ(speaker.phonemes("zork hello"), "zɔɹk həlɔ");

    speaker.cleanup();
    EXPECT_FALSE(speaker.isAvailable());
    // The rebuilt phonemizer loads the store again and keeps the custom entries.
    EXPECT_EQ(speaker.phonemes("zork hello"), "zɔɹk həlɔ");
    EXPECT_TRUE(speaker.isAvailable());
}

TEST_F(RovizeRudEnglishFrontEndTest, PreparationFailsUntilTheModelIsThereThenHoldsAfterCleanup) {
    fs::remove_all(kokoro() / "G2PEncoder.mlmodelc");
    // Not on the hub either: initialize loads the store, then the preparation fails.
    EXPECT_ANY_THROW(speaker.initialize());
    EXPECT_TRUE(speaker.isAvailable());
    EXPECT_ANY_THROW(speaker.englishPhonemes("hello"));

    writeRovizeRudEnglishG2P(g2p);
    speaker.initialize();
    speaker.cleanup();
    // Prepared once: the files may go, the preparation is not done again.
    fs::remove_all(kokoro() / "G2PEncoder.mlmodelc");
    const auto requests = hub.requests().size();
    EXPECT_NO_THROW(speaker.prepareEnglishFrontend());
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(RovizeRudEnglishFrontEndTest, EnglishPhonemesServeEveryVariant) {
    auto japanese = manager(RovizeRudVariant::japanese);
    EXPECT_EQ(japanese.englishPhonemes("Hello 2"), "həlɔ tu");
    // The Japanese route itself does not read English.
    EXPECT_EQ(japanese.phonemes("Hello there"), "Hello there");
}

}  // namespace
}  // namespace sonavex::tests

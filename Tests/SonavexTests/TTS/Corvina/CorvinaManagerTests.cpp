// The Corvina manager over its stand-ins: the Corvina models and a vocabulary the test writes,
// the shared G2P stand-ins and an English lexicon in the test's own cache, and the loopback hub
// for anything fetched. Phonemes (lexicon, G2P, numbers, "T"/"t"), sentences and chunks, the
// chunk seeds, the failures of the front end and of the input, cleanup and cancellation.

#include "Sonavex/TTS/Corvina/CorvinaManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/MLModel.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/TTS/Corvina/CorvinaError.h"
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaSynthesizer.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "SonavexTestSupport/ScriptedCorvinaModels.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "TestSupport/Failures.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace corvina = testsupport::corvina;
using platform::ml::MLComputeUnits;

// The Kokoro symbols the test speaks: lower-case letters, some IPA, "T", "t", and ",", ".",
// "!" and the blank ("?" is missing on purpose).
constexpr const char* kCorvinaManagerSymbols[] = {"ə", "ɔ", "ʌ", "ð", "ɛ", "ɾ", "ʔ",
                                                  "O", "T", ",", ".", "!", " "};

std::string corvinaManagerVocabulary() {
    std::string json = "{";
    // Ids start at 1: the letters take 1 to 26 and the symbols follow with 27 to 39, so no symbol
    // has id 0.
    int id = 1;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        json += "\"" + std::string(1, letter) + "\": " + std::to_string(id++) + ", ";
    }
    for (const char* symbol : kCorvinaManagerSymbols) {
        // Each entry may end in a comma because more entries are appended after the loop.
        json += "\"" + std::string(symbol) + "\": " + std::to_string(id++) + ", ";
    }
    // Entries the reader skips: a key of several characters, an id that is no integer, one
    // beyond 32 bits.
    json += "\"note\": 5, \"#\": \"not an id\", \"$\": 5000000000}";
    return json;
}

// Letters a to z are G2P graphemes 4 to 29 and come back as themselves.
std::string corvinaManagerG2PVocabulary() {
    std::string graphemes = R"("<pad>": 0, "<s>": 1, "</s>": 2, "<unk>": 3)";
    std::string phonemes;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        // Ids 0 to 3 belong to the special tokens, so "a" is 0 + 4 = 4 and "z" is 25 + 4 = 29.
        const std::string id = std::to_string(letter - 'a' + 4);
        graphemes += ", \"" + std::string(1, letter) + "\": " + id;
        // The separator is left out before the first phoneme only. The graphemes need no such
        // test, as their string already holds the special tokens.
        phonemes += std::string(phonemes.empty() ? "" : ", ") + "\"" + id + "\": \"" +
                    std::string(1, letter) + "\"";
    }
    return "{\"grapheme_to_id\": {" + graphemes + "}, \"id_to_phoneme\": {" + phonemes + "}}";
}

// The words left out matter as much as those listed: "how", "are", "you" and "zap" have to go to
// the G2P model. "fine" contains "I", which the vocabulary lacks, so it is spoken as "fn".
constexpr const char* kCorvinaManagerLexicon = R"({
  "lower": {"hello": ["h", "ə", "l", "O"], "there": ["ð", "ɛ", "r"],
            "water": ["w", "ɔ", "ɾ", "ə", "r"], "button": ["b", "ʌ", "ʔ", "n"],
            "fine": ["f", "I", "n"]},
  "caseSensitive": {"Hello": ["h", "ə", "l", "O"]}
})";

class CorvinaManagerTest : public ::testing::Test {
  protected:
    // The members, manager included, are built before this body runs. The files can still be
    // written here because the manager loads them in initialize(), not in its constructor.
    CorvinaManagerTest() {
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
        work.write("models/corvina-8m-coreml/int8/vocab.json", corvinaManagerVocabulary());
        corvina::writeCorvinaModels(corvinaFolder(), standIn);
        platform::files::createDirectory(kokoro(), true);
        platform::files::writeAtomically(kokoro() / "g2p_vocab.json",
                                         corvinaManagerG2PVocabulary());
        testsupport::g2p::writeEnglishG2PModels(kokoro(), g2p);
        platform::files::writeAtomically(kokoro() / "us_lexicon_cache.json",
                                         kCorvinaManagerLexicon);
    }

    fs::path models() const { return work.path() / "models"; }
    fs::path corvinaFolder() const { return models() / "corvina-8m-coreml/int8"; }
    // The front end's assets always lie in the synthesis cache of the home folder.
    static fs::path kokoro() {
        // The folders member redirects the home folder to a temporary one, so this path lies in
        // the test's own cache.
        return platform::system::homeDirectory() / ".cache/sonavex/Models/kokoro";
    }

    // Initialization is a separate step so that a test can first replace an asset or check the
    // uninitialized state.
    CorvinaManager& ready() {
        manager.initialize();
        return manager;
    }
    template <typename Error, typename Call>
    static Error failure(Call&& call) {
        return testsupport::failureOf<Error>(std::forward<Call>(call));
    }
    // The audio of one chunk as the synthesizer makes it from the same models.
    std::vector<float> chunkAudio(std::string_view chunk, std::uint64_t seed) const {
        // This runs the text model too, so tests check the recorded inputs before calling it.
        // Speed is fixed at 1, so the result can only be compared with calls made at that speed.
        const auto text = platform::ml::MLModel::load(corvinaFolder() / "CorvinaText.mlmodelc");
        const auto acoustic =
            platform::ml::MLModel::load(corvinaFolder() / "CorvinaAcoustic.mlmodelc");
        const auto ids = RovizeRudVocab::load(corvinaFolder() / "vocab.json").encode(chunk);
        return CorvinaSynthesizer::synthesize(ids, 1.0f, seed, *text, *acoustic);
    }
    // The phoneme strings the text model was given, read back through the vocabulary.
    std::vector<std::string> spokenChunks() const {
        const auto vocabulary = RovizeRudVocab::load(corvinaFolder() / "vocab.json");
        std::vector<std::string> chunks;
        for (const auto& ids : standIn.log->textInputs()) {
            std::string chunk;
            // The first and last ids wrap the chunk and are no symbols of it. Writing index + 1 <
            // size avoids the unsigned wrap that size - 1 would give for an empty input.
            for (std::size_t index = 1; index + 1 < ids.size(); ++index) {
                // The map goes from symbol to id, so it is searched backwards. That needs unique
                // ids: "note" shares id 5 with "e", and would appear beside each "e" if the reader
                // kept it.
                for (const auto& [symbol, id] : vocabulary.map()) {
                    if (id == ids[index]) {
                        chunk += symbol;
                    }
                }
            }
            chunks.push_back(chunk);
        }
        return chunks;
    }
    std::vector<std::string> warnings() const { return capture.messages("CorvinaManager"); }

    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory served;
    testsupport::TemporaryDirectory work;
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    testsupport::LoopbackHub hub{served.path()};
    platform::log::ScopedLogCapture capture;
    corvina::CorvinaStandInOptions standIn;
    testsupport::g2p::ScriptedG2POptions g2p;
    // Declared last because models() needs the work folder to exist. It is therefore also
    // destroyed first, while the folders and the hub are still there.
    CorvinaManager manager{CorvinaVariant::int8, models(), MLComputeUnits::cpuOnly};
};

TEST_F(CorvinaManagerTest, NothingWorksBeforeInitializeAndNothingIsFetched) {
    EXPECT_EQ(CorvinaManager::sampleRate(), 24000);
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(failure<CorvinaError>([&] { manager.phonemes("hello"); }),
              CorvinaError::notInitialized());
    // Blank text would fail as input on a ready manager; here the missing initialization has to be
    // reported first.
    EXPECT_EQ(failure<CorvinaError>([&] { manager.synthesize("   "); }),
              CorvinaError::notInitialized());
    EXPECT_EQ(failure<CorvinaError>([&] { manager.synthesizePhonemes("həlO"); }),
              CorvinaError::notInitialized());

    // The compute units are accepted by the constructor and refused by initialize(), before
    // anything is fetched.
    CorvinaManager gpu(CorvinaVariant::int8, models(), MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(failure<CorvinaError>([&] { gpu.initialize(); }),
              CorvinaError::unsupportedComputeUnits("cpuAndGPU"));
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(g2p.log->encoderInputs().empty());
}

TEST_F(CorvinaManagerTest, PhonemesComeFromTheLexiconTheG2PModelAndSpelledNumbers) {
    ready();
    EXPECT_TRUE(manager.isAvailable());
    struct Case {
        const char* text;
        const char* phonemes;
    };
    const Case cases[] = {
        // Flaps and glottal stops are written "T" and "t".
        {"water button", "wɔTər bʌtn"},
        // Allowed punctuation stays; "?" is not in the vocabulary.
        {"Hello, there? Fine!", "həlO, ðɛr fn!"},
        // Unknown words go to the G2P model, numbers are spelled first.
        {"zap 3", "zap three"},
    };
    for (const auto& [text, phonemes] : cases) {
        EXPECT_EQ(manager.phonemes(text), phonemes) << text;
    }
    // All assets were found in the two local folders, so the hub saw no request.
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(warnings().empty());
}

TEST_F(CorvinaManagerTest, GroupedAndGluedNumbersAreSpokenNotDropped) {
    ready();
    // The comma groups digits and does not split the number. The decimals are read one by one, so
    // the last zero is kept as "zero".
    EXPECT_EQ(manager.phonemes("zap 1,000.50"), "zap one thousand point five zero");
    // The letter and the digits are separated, then 86 is spelled as a whole number.
    EXPECT_EQ(manager.phonemes("zap x86"), "zap x eighty six");
}

TEST_F(CorvinaManagerTest, TextIsSpokenSentenceBySentenceChunkByChunk) {
    ready();
    // The full stop, the question mark and the line break end the sentences, giving three chunks.
    // The seed runs on across sentences: 10, 11, 12.
    const auto audio = manager.synthesize("Hello there. How are you?\nFine", 1.0f, 10);
    EXPECT_EQ(spokenChunks(), (std::vector<std::string>{"həlO ðɛr.", "how are you", "fn"}));
    std::vector<float> expected;
    for (const auto& [chunk, seed] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"həlO ðɛr.", 10}, {"how are you", 11}, {"fn", 12}}) {
        const auto part = chunkAudio(chunk, seed);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(audio, expected);

    // Whitespace alone contains no sentence, so this is the manager's own error, unlike a sentence
    // that yields no phonemes.
    EXPECT_EQ(failure<CorvinaError>([&] { manager.synthesize(" \t \n  "); }),
              CorvinaError::inputProcessingFailed("no speakable phonemes in input"));
}

TEST_F(CorvinaManagerTest, ChunksTakeConsecutiveSeedsSkippedOnesIncluded) {
    ready();
    // Three chunks of 509 symbols and a blank: known, unknown (digits), known.
    const std::string known = std::string(509, 'a');
    const std::string unknown = std::string(509, '7');
    // The third chunk starts with "b" so that its audio differs from the first one's. Seeds are 3,
    // 4 and 5: the unknown chunk uses up 4 although it makes no sound, so the third is expected
    // with 5.
    const auto audio =
        manager.synthesizePhonemes(known + " " + unknown + " " + "b" + known.substr(1), 1.0f, 3);
    // The unknown chunk never reaches the models.
    EXPECT_EQ(standIn.log->textInputs().size(), 2u);
    auto expected = chunkAudio(known, 3);
    const auto third = chunkAudio("b" + known.substr(1), 5);
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(audio, expected);

    // After the largest seed comes 0, the synthesizer's fixed default.
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // The seed is an unsigned 64-bit integer, so adding 1 to 18446744073709551615 wraps to 0 for
    // the second chunk.
    const auto wrapped = manager.synthesizePhonemes(known + " " + known, 1.0f, largest);
    auto wrappedExpected = chunkAudio(known, largest);
    const auto second = chunkAudio(known, 0x9E3779B97F4A7C15ull);
    wrappedExpected.insert(wrappedExpected.end(), second.begin(), second.end());
    EXPECT_EQ(wrapped, wrappedExpected);

    // "#" and "$" do occur as keys in the vocabulary file, but with ids the reader skips, so they
    // count as unknown like the digits and the emoji.
    EXPECT_EQ(failure<CorvinaError>([&] { manager.synthesizePhonemes("7٣😀#$"); }),
              CorvinaError::inputProcessingFailed("no speakable phonemes in input"));
    // The unknown symbols are dropped and the chunk is still spoken. One "a" and the two wrapping
    // ids make 3 ids, each giving 2 * 600 samples, or 3,600 in all.
    EXPECT_EQ(manager.synthesizePhonemes("7a7").size(), 3u * 2 * 600);
}

TEST_F(CorvinaManagerTest, AnUnspeakableSentenceFailsTheWholeCall) {
    ready();
    // 1 MB of sentences, then one of symbols the phonemizer keeps nothing of.
    std::string text;
    // Each round adds 13 bytes, so the loop ends after 76,924 sentences, at 1,000,012 bytes.
    while (text.size() < 1'000'000) {
        text += "Hello there. ";
    }
    const auto error = failure<RovizeRudError>([&] { manager.synthesize(text + "###"); });
    // The message quotes the failing sentence only, not the megabyte before it.
    EXPECT_EQ(error, RovizeRudError::inputProcessingFailed("produced no phonemes for input '###'"));
    // No chunk was synthesized, so all sentences are turned into phonemes before the first model
    // run.
    EXPECT_TRUE(standIn.log->textInputs().empty());
}

TEST_F(CorvinaManagerTest, IllFormedTextEmojiAndMarksAreSpokenAndVerticalBreaksSplit) {
    ready();
    // The space after \xFF also ends the hex escape. The stray byte, the emoji and the combining
    // accent vanish, while \v and \f end a sentence as a line break does.
    const auto audio =
        manager.synthesize("Hello \xFF there \U0001F600.\vwater\fcafe\u0301 button", 1.0f, 1);
    EXPECT_EQ(spokenChunks(), (std::vector<std::string>{"həlO ðɛr.", "wɔTər", "cafe bʌtn"}));
    std::size_t symbols = 0;
    for (const auto& ids : standIn.log->textInputs()) {
        symbols += ids.size();
    }
    // The recorded ids include two wrapping ids per chunk: 11 + 7 + 11 = 29 ids, or 34,800
    // samples.
    EXPECT_EQ(audio.size(), symbols * 2 * 600);
}

TEST_F(CorvinaManagerTest, ALexiconThatFailsLeavesTheG2PModelAloneAndIsTriedAgain) {
    // The broken cache must be in place before ready(), replacing the one the constructor wrote.
    platform::files::writeAtomically(kokoro() / "us_lexicon_cache.json", "not json");
    ready();
    EXPECT_EQ(manager.phonemes("water"), "water");
    EXPECT_EQ(manager.phonemes("water"), "water");
    const auto lines = warnings();
    // Two calls give two warnings: the failure is not remembered, so a lexicon repaired in the
    // meantime could be picked up by the next call.
    ASSERT_EQ(lines.size(), 2u);
    // Only the start and the end are compared, because the text between them comes from the failed
    // load.
    EXPECT_TRUE(lines[0].starts_with(
        "English lexicon unavailable (Processing failed: Failed to load lexicon cache: "))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); using BART G2P only")) << lines[0];
}

TEST_F(CorvinaManagerTest, CleanupUnloadsTheModelsButKeepsTheFrontEndReady) {
    ready();
    EXPECT_EQ(manager.phonemes("water"), "wɔTər");
    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(failure<CorvinaError>([&] { manager.synthesizePhonemes("həlO"); }),
              CorvinaError::notInitialized());
    // No vocabulary: a lexicon-less phonemizer, said in a warning.
    EXPECT_EQ(manager.phonemes("water"), "water");
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              "English lexicon unavailable (Corvina backend is not initialized; "
                              "call initialize() first.); using BART G2P only"}));

    // The count is taken after the G2P model has spoken "water". It must not change below, which
    // shows that the lexicon answers again once initialize() has brought the vocabulary back.
    const auto encoderRuns = g2p.log->encoderInputs().size();
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_EQ(manager.phonemes("water"), "wɔTər");
    EXPECT_EQ(g2p.log->encoderInputs().size(), encoderRuns);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(CorvinaManagerTest, CancellationStopsBeforeAChunk) {
    // The manager is made ready before the stop is requested, so the cancellation can only meet
    // the synthesis.
    ready();
    std::stop_source stop;
    stop.request_stop();
    const platform::concurrency::CancellationScope scope(stop.get_token());
    EXPECT_THROW(manager.synthesizePhonemes("həlO"), platform::concurrency::CancellationError);
    // An empty log shows that cancellation is checked before the chunk is given to the text model,
    // not after.
    EXPECT_TRUE(standIn.log->textInputs().empty());
}

}  // namespace
}  // namespace sonavex::tests

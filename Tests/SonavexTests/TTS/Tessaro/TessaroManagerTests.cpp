// The Tessaro manager over its stand-ins: the Tessaro models in the caller's folder, the shared
// G2P assets and the English lexicon served by the loopback hub (and fetched into the synthesis
// cache, not the caller's folder), chunks joined by their pauses, the seeds per chunk, skipped
// chunks, a front end that fails, cleanup (also between two chunks) and input no caller should
// send.

#include "Sonavex/TTS/Tessaro/TessaroManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "SonavexTestSupport/ScriptedTessaroModels.h"
#include "TestSupport/Failures.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace g2p = testsupport::g2p;
namespace tessaro = testsupport::tessaro;
using platform::ml::MLComputeUnits;

// "oʊ" is no Tessaro symbol: the lexicon keeps "odd" as "ɑd".
constexpr const char* kTessaroLexicon = R"({
  "lower": {"hello": ["h", "ə", "l", "o", "ʊ"], "world": ["w", "ɜ", "ɹ", "l", "d"],
            "odd": ["ɑ", "d", "oʊ"]},
  "caseSensitive": {"Hello": ["h", "ə", "l", "o", "ʊ"]}
})";
constexpr const char* kKokoroRepository = "Brintel/kokoro-82m-coreml";

// `count` symbols cycling through a few letters, no blank: one chunk's worth of phonemes.
std::string tessaroLetters(std::size_t count, std::string_view letters = "abcdefg") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += letters[i % letters.size()];
    }
    return text;
}

class TessaroManagerTest : public ::testing::Test {
  protected:
    TessaroManagerTest() {
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
        tessaro::writeTessaroModels(tessaroFolder(), standIn);
    }

    // The G2P assets (answering "zap") and the lexicon on the hub.
    void publishFrontEnd() {
        const fs::path repository = served.path() / kKokoroRepository;
        g2p::writeEnglishG2PWords(repository, {{"zap", {{"z", "æ", "p"}}}}, g2pOptions);
        platform::files::writeAtomically(repository / "us_lexicon_cache.json", kTessaroLexicon);
    }
    TessaroManager& ready() {
        publishFrontEnd();
        manager.initialize();
        return manager;
    }

    fs::path models() const { return work.path() / "models"; }
    fs::path tessaroFolder() const { return models() / "tessaro-v2-coreml/micro"; }
    static fs::path cacheKokoro() {
        return platform::system::homeDirectory() / ".cache/sonavex/Models/kokoro";
    }

    // One chunk's audio as the synthesizer makes it from the same models.
    std::vector<float> chunkAudio(std::string_view chunk, std::uint64_t seed,
                                  float noiseScale = TessaroConstants::defaultNoiseScale,
                                  float speed = TessaroConstants::defaultSpeed) const {
        auto store = std::make_shared<TessaroModelStore>(TessaroVariant::micro, models(),
                                                         MLComputeUnits::cpuOnly);
        store->loadIfNeeded();
        const TessaroSynthesizer synthesizer(store, TessaroVariant::micro);
        return synthesizer.synthesize(TessaroSymbols::intersperse(TessaroSymbols::sequence(chunk)),
                                      noiseScale, speed, seed);
    }
    // The chunks the encoder was given, read back through the symbols.
    std::vector<std::string> spokenChunks() const {
        const auto symbols = TessaroSymbols::symbols();
        std::vector<std::string> chunks;
        for (const auto& ids : standIn.log->encoderInputs()) {
            std::u32string chunk;
            for (std::size_t index = 1; index < ids.size(); index += 2) {
                chunk += symbols[ids[index]];
            }
            chunks.push_back(platform::text::utf8(chunk));
        }
        return chunks;
    }
    std::vector<std::string> lines() const { return capture.messages("TessaroManager"); }
    static TessaroError failure(auto&& call) {
        return testsupport::failureOf<TessaroError>(std::forward<decltype(call)>(call));
    }

    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory served;
    testsupport::TemporaryDirectory work;
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    testsupport::LoopbackHub hub{served.path()};
    platform::log::ScopedLogCapture capture;
    testsupport::ModelLoadRecorder recorder;
    tessaro::TessaroStandInOptions standIn;
    g2p::ScriptedG2POptions g2pOptions;
    TessaroManager manager{TessaroVariant::micro, models(), MLComputeUnits::cpuOnly};
};

TEST_F(TessaroManagerTest, NothingWorksBeforeInitialize) {
    EXPECT_EQ(TessaroManager::sampleRate(), 24000);
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(failure([&] { manager.synthesize("hello", 1); }), TessaroError::notInitialized());
    EXPECT_EQ(failure([&] { manager.synthesizeIPA("həloʊ", 1); }), TessaroError::notInitialized());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(standIn.log->encoderInputs().empty());
}

TEST_F(TessaroManagerTest, TheFrontEndIsFetchedIntoTheCacheWhileTheModelsStayInTheCallersFolder) {
    ready();
    EXPECT_TRUE(manager.isAvailable());
    // Where the shared G2P model reads them, not under the caller's folder.
    EXPECT_TRUE(fs::exists(cacheKokoro() / "g2p_vocab.json"));
    EXPECT_TRUE(fs::exists(cacheKokoro() / "G2PEncoder.mlmodelc"));
    EXPECT_TRUE(fs::exists(cacheKokoro() / "us_lexicon_cache.json"));
    EXPECT_FALSE(fs::exists(models() / "kokoro"));
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "Tessaro micro ready \u2014 lexicon 3 entries, compute cpuOnly"});
    // Of the Tessaro models, only the encoder is loaded up front.
    std::vector<std::string> tessaroLoads;
    for (const auto& load : recorder.loads()) {
        if (load.path.parent_path() == tessaroFolder()) {
            tessaroLoads.push_back(load.path.filename().string());
        }
    }
    EXPECT_EQ(tessaroLoads, std::vector<std::string>{"encoder.mlmodelc"});

    // Lexicon words, a G2P word and punctuation; "oʊ" left the lexicon, being no symbol.
    const auto audio = manager.synthesize("Hello world, zap odd.", 5);
    EXPECT_EQ(spokenChunks(), std::vector<std::string>{"həloʊ wɜɹld , zæp ɑd ."});
    EXPECT_EQ(audio, chunkAudio("həloʊ wɜɹld , zæp ɑd .", 5));

    // A second initialize does nothing.
    const auto requests = hub.requests().size();
    manager.initialize();
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(TessaroManagerTest, ChunksAreJoinedByThePauseTheirPredecessorEndsWith) {
    ready();
    struct Case {
        const char* mark;
        std::size_t pause;
    };
    const Case cases[] = {{"?", 6720},      {"!", 5760},      {".", 5280},
                          {";", 3840},      {":", 3120},      {",", 2160},
                          {"\u2026", 1920}, {"\u2014", 1920}, {"\u02D0", 1920}};
    const std::string first = tessaroLetters(150);
    const std::string second = tessaroLetters(100, "hijk");
    for (const auto& [mark, pause] : cases) {
        SCOPED_TRACE(mark);
        const std::string head = first + mark;
        const auto audio = manager.synthesizeIPA(head + "  " + second, 7);
        auto expected = chunkAudio(head, 7);
        expected.resize(expected.size() + pause, 0.0f);
        const auto tail = chunkAudio(second, 8);
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(audio, expected);
    }
    // One chunk: exactly its audio, no pause.
    EXPECT_EQ(manager.synthesizeIPA("  h\u0259\u02C8lo\u028A?  ", 9),
              chunkAudio("h\u0259\u02C8lo\u028A?", 9));
}

TEST_F(TessaroManagerTest, TheJoinIsSizedFromThePlanAndResizedOnlyWhenAChunkSpeaksSlower) {
    // Ids holding "h" last 4 frames, others 2: chunks of 150 letters and a full stop are 303
    // ids, 155,136 samples (or 310,272), 5280 zeros apart.
    tessaro::TessaroStandInOptions slowH;
    slowH.logw = [](const std::vector<std::int32_t>& ids) {
        const bool slow =
            std::ranges::find(ids, TessaroSymbols::sequence("h").front()) != ids.end();
        return std::vector<float>(ids.size(), slow ? 1.2f : 0.5f);
    };
    const fs::path slowModels = work.path() / "slow";
    tessaro::writeTessaroModels(slowModels / "tessaro-v2-coreml/micro", slowH);
    publishFrontEnd();
    TessaroManager slowManager(TessaroVariant::micro, slowModels, MLComputeUnits::cpuOnly);
    slowManager.initialize();

    const std::string fast = tessaroLetters(150) + ".";
    const std::string slow = tessaroLetters(150, "hijk") + ".";
    // After the first chunk the rest is foreseen at its 512 samples an id and a quarter more:
    // 3 × (5280 + 193,920) after its 155,136.
    auto audio = slowManager.synthesizeIPA(fast + " " + fast + " " + fast + " " + fast, 1);
    EXPECT_EQ(audio.size(), 4 * 155'136 + 3 * 5280u);
    EXPECT_EQ(audio.capacity(), 155'136 + 3 * (5280 + 193'920u));

    // The third chunk speaks at 1024 samples an id: the last is foreseen at that rate as soon as
    // the third is joined, 5280 + 387,840 after 631,104 samples, and nothing grows after it.
    audio = slowManager.synthesizeIPA(fast + " " + fast + " " + slow + " " + slow, 1);
    EXPECT_EQ(audio.size(), 2 * 155'136 + 2 * 310'272 + 3 * 5280u);
    EXPECT_EQ(audio.capacity(), 631'104 + 5280 + 387'840u);
}

TEST_F(TessaroManagerTest, SkippedChunksKeepTheirSeedAndStillSetThePause) {
    ready();
    const std::string letters = tessaroLetters(150);
    const std::string digits = std::string(150, '7');
    // Unspeakable first: the second chunk starts with the pause after the digits.
    auto audio = manager.synthesizeIPA(digits + " " + letters, 3);
    auto expected = std::vector<float>(1920, 0.0f);
    auto part = chunkAudio(letters, 4);
    expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(audio, expected);

    // Unspeakable in the middle: neither audio nor pause of its own; the third takes seed + 2.
    audio = manager.synthesizeIPA(letters + "? " + digits + " " + letters, 3);
    expected = chunkAudio(letters + "?", 3);
    expected.resize(expected.size() + 1920, 0.0f);
    part = chunkAudio(letters, 5);
    expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(audio, expected);

    // After the largest seed comes 0, which the synthesizer reads as its fixed seed.
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    audio = manager.synthesizeIPA(letters + " " + letters, largest);
    expected = chunkAudio(letters, largest);
    expected.resize(expected.size() + 1920, 0.0f);
    part = chunkAudio(letters, 0x9E3779B97F4A7C15ull);
    expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(audio, expected);
}

TEST_F(TessaroManagerTest, InputWithoutChunksOrSymbolsIsRefused) {
    ready();
    const auto encoderCalls = standIn.log->encoderInputs().size();
    for (const char* ipa : {"", "   \n\t "}) {
        EXPECT_EQ(failure([&] { manager.synthesizeIPA(ipa, 1); }),
                  TessaroError::inputProcessingFailed("no speakable phonemes in input"));
    }
    // Digits, emoji and ill-formed bytes hold no symbol (a space would be one); 1 MB of them
    // makes thousands of chunks.
    std::string unspeakable;
    while (unspeakable.size() < 1'000'000) {
        unspeakable +=
            "42\U0001F600\xFF"
            "7\u0663\t";
    }
    for (const std::string& ipa : {std::string("42"), unspeakable}) {
        EXPECT_EQ(failure([&] { manager.synthesizeIPA(ipa, 1); }),
                  TessaroError::inputProcessingFailed("synthesis produced no audio"));
    }
    EXPECT_EQ(standIn.log->encoderInputs().size(), encoderCalls);

    // 240 characters carrying a combining mark each are 480 symbols: too many ids for a chunk.
    std::string marked;
    for (int i = 0; i < 240; ++i) {
        marked += "n\u0329";
    }
    EXPECT_EQ(failure([&] { manager.synthesizeIPA(marked, 1); }),
              TessaroError::inputProcessingFailed("token count 961 out of range (1...512)"));
}

TEST_F(TessaroManagerTest, TextNoCallerShouldSendIsSpokenOrRefusedWithTheError) {
    ready();
    // Ill-formed bytes, an emoji, a combining mark and a control character: the words the
    // front end resolves are spoken, the rest passes as graphemes with a log line.
    const auto audio = manager.synthesize("hello \xFF world\U0001F600 cafe\u0301\a odd", 2);
    ASSERT_EQ(spokenChunks().size(), 1u);
    EXPECT_TRUE(spokenChunks().front().starts_with("həloʊ")) << spokenChunks().front();
    EXPECT_FALSE(audio.empty());
    EXPECT_FALSE(capture.messages("StyleTTS2Phonemizer").empty());

    // A megabyte of white space phonemizes to nothing, which has no chunk.
    EXPECT_EQ(failure([&] { manager.synthesize(std::string(1'000'000, ' ') + "\n\t", 2); }),
              TessaroError::inputProcessingFailed("no speakable phonemes in input"));

    // Nothing resolved at all: the phonemizer's failure, worded as Tessaro's.
    const auto error = failure([&] { manager.synthesize("qqq", 2); });
    EXPECT_EQ(error.errorCase(), TessaroError::Case::phonemizationFailed);
    EXPECT_EQ(error.values().front(),
              "StyleTTS2 phonemization failed: no words resolved by lexicon or G2P "
              "(input='qqq')");
}

TEST_F(TessaroManagerTest, AFrontEndThatFailsLeavesPhonemesWorkingAndTextToTheFallbacks) {
    // No G2P assets anywhere: the front end fails after the models loaded.
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    const auto all = lines();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all.front().starts_with("English frontend load failed (Tessaro") ||
                all.front().starts_with("English frontend load failed (StyleTTS2"))
        << all.front();
    const std::string middle = "); text synthesis unavailable, use synthesize(ipa:). Detail: ";
    const auto split = all.front().find(middle);
    ASSERT_NE(split, std::string::npos);
    const std::string cause = all.front().substr(30, split - 30);
    EXPECT_EQ(all.front().substr(split + middle.size()), cause);

    EXPECT_EQ(manager.synthesizeIPA("h\u0259lo\u028A", 1), chunkAudio("h\u0259lo\u028A", 1));
    // Text still runs on the empty tables: punctuation resolves, words pass as graphemes.
    EXPECT_EQ(manager.synthesize("hello, world", 1), chunkAudio("hello , world", 1));
    EXPECT_EQ(failure([&] { manager.synthesize("hello", 1); }).errorCase(),
              TessaroError::Case::phonemizationFailed);
    // An available manager does not try the front end again.
    publishFrontEnd();
    manager.initialize();
    EXPECT_FALSE(fs::exists(cacheKokoro() / "g2p_vocab.json"));
}

TEST_F(TessaroManagerTest, ModelsThatCannotLoadLeaveTheManagerUnavailable) {
    fs::remove_all(tessaroFolder() / "encoder.mlmodelc");
    EXPECT_EQ(failure([&] { manager.initialize(); }).errorCase(),
              TessaroError::Case::downloadFailed);
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(failure([&] { manager.synthesizeIPA("a", 1); }), TessaroError::notInitialized());
    EXPECT_EQ(failure([&] {
                  TessaroManager::downloadAndCreate(TessaroVariant::micro, models(),
                                                    MLComputeUnits::cpuOnly);
              }).errorCase(),
              TessaroError::Case::downloadFailed);
}

TEST_F(TessaroManagerTest, CleanupUnloadsAndInitializeStartsOver) {
    ready();
    const auto before = manager.synthesizeIPA("abc", 4);
    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(failure([&] { manager.synthesize("hello", 1); }), TessaroError::notInitialized());
    EXPECT_EQ(failure([&] { manager.synthesizeIPA("abc", 1); }), TessaroError::notInitialized());
    const auto requests = hub.requests().size();
    manager.initialize();
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_EQ(manager.synthesizeIPA("abc", 4), before);
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(TessaroManagerTest, CleanupBetweenTwoChunksFailsTheNextChunk) {
    tessaro::TessaroStandInOptions gated;
    gated.encoderGate = std::make_shared<testsupport::PredictionGate>();
    const fs::path gatedModels = work.path() / "gated";
    tessaro::writeTessaroModels(gatedModels / "tessaro-v2-coreml/micro", gated);
    publishFrontEnd();
    TessaroManager gatedManager(TessaroVariant::micro, gatedModels, MLComputeUnits::cpuOnly);
    gatedManager.initialize();

    std::exception_ptr outcome;
    std::thread speaking([&] {
        try {
            gatedManager.synthesizeIPA(tessaroLetters(150) + " " + tessaroLetters(150), 1);
        } catch (...) {
            outcome = std::current_exception();
        }
    });
    ASSERT_TRUE(gated.encoderGate->waitForArrivals(1));
    gatedManager.cleanup();
    gated.encoderGate->open();
    speaking.join();
    ASSERT_TRUE(outcome);
    try {
        std::rethrow_exception(outcome);
    } catch (const TessaroError& error) {
        EXPECT_EQ(error, TessaroError::notInitialized());
    }
    // The first chunk ran to its end; the second never reached the encoder.
    EXPECT_EQ(gated.log->encoderInputs().size(), 1u);
    EXPECT_EQ(gated.log->synthesizerCalls().size(), 1u);
}

TEST_F(TessaroManagerTest, NoiseScaleAndSpeedApplyToEveryChunkAndDefaultsComeFromConstants) {
    publishFrontEnd();
    TessaroManager quiet(TessaroVariant::micro, models(), MLComputeUnits::cpuOnly, 0.0f, 2.0f);
    quiet.initialize();
    EXPECT_EQ(quiet.synthesizeIPA("abc", 6), chunkAudio("abc", 6, 0.0f, 2.0f));

    const auto created =
        TessaroManager::downloadAndCreate(TessaroVariant::micro, models(), MLComputeUnits::cpuOnly);
    EXPECT_TRUE(created->isAvailable());
    EXPECT_EQ(created->synthesizeIPA("abc", 6), chunkAudio("abc", 6, 0.667f, 1.0f));
}

TEST_F(TessaroManagerTest, CancellationStopsBeforeAChunk) {
    ready();
    std::stop_source stop;
    stop.request_stop();
    const platform::concurrency::CancellationScope scope(stop.get_token());
    EXPECT_THROW(manager.synthesizeIPA("abc", 1), platform::concurrency::CancellationError);
    EXPECT_TRUE(standIn.log->encoderInputs().empty());
}

}  // namespace
}  // namespace sonavex::tests

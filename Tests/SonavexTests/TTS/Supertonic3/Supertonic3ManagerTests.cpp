// The Supertonic-3 manager over the stand-in models: chunks joined by silence, durations summed,
// the chunk lengths of each language, chunks cut again until the models hold them, the index
// table, and the life cycle from download to clean-up.

#include "Sonavex/TTS/Supertonic3/Supertonic3Manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/ScriptedSupertonic3Models.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace supertonic3_manager_tests {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using Estimator = Supertonic3VectorEstimator;
using testsupport::failureOf;

// Uniforms spread over (0, 1), never the same twice in a row.
Supertonic3LatentSampler::UniformSource supertonic3ManagerUniforms() {
    // The counter is held by a shared pointer, so copies of the source go on with one sequence and
    // do not each start again.
    return [count = std::make_shared<int>(0)] {
        // The half step keeps both ends out: the values run from 0.5 / 97, about 0.005, to 96.5 /
        // 97, about 0.995, and then repeat.
        return (static_cast<float>((*count)++ % 97) + 0.5f) / 97.0f;
    };
}

// The value counts must match the shapes beside them: 1 x 50 x 256 = 12800 and 1 x 8 x 16 = 128.
Supertonic3VoiceStyle supertonic3ManagerVoice() {
    return {"M1",
            std::vector<float>(50 * 256, 0.5f),
            {1, 50, 256},
            std::vector<float>(128, 0.5f),
            {1, 8, 16}};
}

class Supertonic3ManagerTest : public ModelHubFixture {
  protected:
    // The members are ready before this body runs, so repository() can already use the temporary
    // directory. With the models on disk, a test can initialize a manager without a download.
    Supertonic3ManagerTest() { stand_ins.writeRepository(repository()); }

    fs::path root() const { return work.path() / "models"; }
    fs::path repository() const { return root() / "supertonic-3"; }
    // The manager gets a fixed source of uniforms, so its latent noise does not change from one
    // test run to the next.
    std::unique_ptr<Supertonic3Manager> readyManager() {
        auto manager = std::make_unique<Supertonic3Manager>(
            root(), MLComputeUnits::cpuOnly, Estimator::dynamic(Supertonic3Quantization::int8),
            supertonic3ManagerUniforms());
        manager->initialize();
        return manager;
    }
    // One model is counted for the whole set: a second load of the set would load the text encoder
    // twice.
    int textEncoderLoads() const {
        int count = 0;
        for (const auto& load : recorder.loads()) {
            count += load.path.filename() == "TextEncoder.mlmodelc" ? 1 : 0;
        }
        return count;
    }

    testsupport::TemporaryDirectory work;
    testsupport::supertonic3::ScriptedSupertonic3Models stand_ins{"supertonic3-manager"};
    testsupport::ModelLoadRecorder recorder;
    const Supertonic3VoiceStyle voice = supertonic3ManagerVoice();
};

TEST_F(Supertonic3ManagerTest, ChunksAreJoinedBySilenceAndTheirDurationsSummed) {
    const auto manager = readyManager();
    // This repeats the manager's own rule: the scripted seconds are divided by the speed and never
    // fall below 0.05.
    const auto scaled = [](float seconds) {
        return std::fmax(seconds / Supertonic3Constants::defaultSpeed, 0.05f);
    };
    const float first = scaled(1.0f);
    const float second = scaled(0.5f);
    const auto samplesOf = [](float seconds) {
        // The cast drops the fraction, so the seconds are turned into samples chunk by chunk.
        // Converting the sum of the durations could come out one sample longer.
        return static_cast<std::size_t>(seconds * 44100.0f);
    };
    struct Case {
        float silence;
        std::size_t gap;
    };
    // A silence of 0.05 seconds is 0.05 x 44100 = 2205 samples. Zero and negative silences add no
    // samples.
    for (const auto& [silence, gap] : {Case{0.05f, 2205}, Case{0.0f, 0}, Case{-0.1f, 0}}) {
        SCOPED_TRACE(silence);
        // The script is set again for each case, so that the first chunk gets 1.0 and the second
        // 0.5 every time.
        stand_ins.setDurations({1.0f, 0.5f});
        const auto synthesis = manager->synthesize("One.\n\nTwo.", "en", voice, 8,
                                                   Supertonic3Constants::defaultSpeed, silence);
        ASSERT_EQ(synthesis.samples.size(), samplesOf(first) + gap + samplesOf(second));
        // The silence enters the sum as it was given, so -0.1 shortens the reported duration
        // although no sample is removed.
        EXPECT_FLOAT_EQ(synthesis.duration, first + (second + silence));
        const auto gapStart =
            synthesis.samples.begin() + static_cast<std::ptrdiff_t>(samplesOf(first));
        EXPECT_TRUE(std::all_of(gapStart, gapStart + static_cast<std::ptrdiff_t>(gap),
                                [](float sample) { return sample == 0.0f; }));
        // The first sample after the gap is not zero, so the second chunk starts right there and
        // the silence is no longer than asked for. The size check above makes this access valid.
        EXPECT_NE(*(gapStart + static_cast<std::ptrdiff_t>(gap)), 0.0f);
    }
}

TEST_F(Supertonic3ManagerTest, JapaneseAndKoreanAreChunkedShorterThanOtherLanguages) {
    const auto manager = readyManager();
    // Twelve words of four letters: 59 characters.
    std::string text = "abcd";
    for (int word = 1; word < 12; ++word) {
        text += " abcd";
    }
    // The text has 12 x 4 + 11 = 59 characters, over the limit of 57 for Japanese and Korean and
    // under the 70 of the others.
    const std::pair<const char*, int> cases[] = {{"ja", 2}, {"ko", 2}, {"en", 1}, {"de", 1}};
    int calls = 0;
    for (const auto& [language, chunks] : cases) {
        manager->synthesize(text, language, voice, 1, 1.0f, 0.0f);
        // The call count keeps growing over the loop, so each language is judged by the difference
        // from the count before it. The duration model runs once for each chunk.
        const int now = stand_ins.calls().durationCalls;
        EXPECT_EQ(now - calls, chunks) << language;
        calls = now;
    }
}

TEST_F(Supertonic3ManagerTest, AChunkBeyondTheModelsIdsIsCutAgainAndNoWordIsLost) {
    const auto manager = readyManager();
    // Fourteen three-syllable words: 55 characters, one chunk, but 135 scalars once decomposed.
    std::string text = "\uD55C\uAD6D\uC5B4";
    for (int word = 1; word < 14; ++word) {
        text += " \uD55C\uAD6D\uC5B4";
    }
    stand_ins.setDurations({0.1f});
    manager->synthesize(text, "ko", voice, 1, 1.0f, 0.0f);
    const auto calls = stand_ins.calls();
    // Each word decomposes into 3 + 3 + 2 = 8 scalars, so the text has 14 x 8 + 13 = 125, and
    // preparation adds ten more to make 135, above the 128 the models hold. The chunk is cut
    // before any model sees it, which leaves two calls and not three.
    EXPECT_EQ(calls.durationCalls, 2);
    // The mask is that of the last call: seven words give 7 x 8 + 6 = 62 scalars, and with the ten
    // added ones 72. The cut therefore fell in the middle, with seven words on each side.
    EXPECT_EQ(std::count(calls.textMask.begin(), calls.textMask.end(), 1.0f), 72);

    // One word alone beyond the ids cannot be cut.
    std::string word;
    // Fifty-seven characters just meet the Korean limit, so the word passes as one chunk.
    // Decomposed it has 57 x 3 + 10 = 181 scalars, and it has no space at which to cut it.
    for (int syllable = 0; syllable < 57; ++syllable) {
        word += "\uD55C";
    }
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { manager->synthesize(word, "ko", voice); }),
              Supertonic3Error::textTooLong(181, 128));
}

TEST_F(Supertonic3ManagerTest, TextWithoutAChunkOrInAnUnknownLanguageIsRefusedBeforeAnyModel) {
    const auto manager = readyManager();
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { manager->synthesize(" \n\n \t\n", "en", voice); }),
              Supertonic3Error::emptyText());
    for (const char* code : {"zh", "EN", ""}) {
        EXPECT_EQ(failureOf<Supertonic3Error>([&] { manager->synthesize("Hello.", code, voice); }),
                  Supertonic3Error::unsupportedLanguage(code));
    }
    // The count is taken before the next synthesis, so it covers the blank text and all three
    // refused codes.
    EXPECT_EQ(stand_ins.calls().durationCalls, 0);
    // Controls and ill-formed bytes are spoken.
    EXPECT_FALSE(manager->synthesize("Hi\x01 there \xFF!", "en", voice).samples.empty());
}

TEST_F(Supertonic3ManagerTest, ACancelledCallerGetsTheCancellationErrorBeforeAnyChunk) {
    const auto manager = readyManager();
    std::stop_source stop;
    stop.request_stop();
    {
        // synthesize() takes no stop token; it finds the one that this scope sets. The inner block
        // ends the scope, or the later call would be cancelled as well.
        const platform::concurrency::CancellationScope scope(stop.get_token());
        EXPECT_THROW(manager->synthesize("One.\n\nTwo.", "en", voice),
                     platform::concurrency::CancellationError);
    }
    EXPECT_EQ(stand_ins.calls().durationCalls, 0);
    // The manager is as it was.
    stand_ins.setDurations({0.5f});
    // At speed 1.0 the scripted half second is not scaled, which gives 0.5 x 44100 = 22050
    // samples.
    EXPECT_EQ(manager->synthesize("Hi", "en", voice, 2, 1.0f).samples.size(), 22050u);
}

TEST_F(Supertonic3ManagerTest, InitializeLoadsOnceAndCleanupReturnsToNotReady) {
    Supertonic3Manager manager(root(), MLComputeUnits::cpuOnly,
                               Estimator::dynamic(Supertonic3Quantization::int8));
    // Cleaning up a manager that was never initialized is allowed and changes nothing.
    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { manager.synthesize("Hi", "en", voice); }),
              Supertonic3Error::notInitialized());
    manager.initialize();
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    // The second initialize() neither loads nor logs again. The count has to be taken here, since
    // the initialize() after the clean-up loads the models anew.
    EXPECT_EQ(textEncoderLoads(), 1);
    const auto lines = capture.messages("Supertonic3Manager");
    EXPECT_EQ(lines, std::vector<std::string>{"Supertonic-3 ready (compute units: cpuOnly)"});

    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { manager.synthesize("Hi", "en", voice); }),
              Supertonic3Error::notInitialized());
    // The clean-up lets go of the models but leaves their files, so the manager can be made ready
    // again from the same directory.
    EXPECT_TRUE(fs::exists(repository() / "TextEncoder.mlmodelc"));
    manager.initialize();
    EXPECT_FALSE(manager.synthesize("Hi", "en", voice).samples.empty());
}

TEST_F(Supertonic3ManagerTest, AnUnreadableIndexTableLeavesTheManagerNotReady) {
    // Valid JSON is not enough: the table must be an array of whole numbers. The cases are an
    // object, a fraction, a string, a cut-off array, a bare number and an empty file.
    for (const char* contents : {"{}", "[1, 2.5]", "[\"a\"]", "[1,", "7", ""}) {
        SCOPED_TRACE(contents);
        // This replaces only the index table in a repository that is otherwise complete, so
        // nothing else can be the cause of the failure.
        platform::files::writeAtomically(repository() / "unicode_indexer.json", contents);
        Supertonic3Manager manager(root(), MLComputeUnits::cpuOnly,
                                   Estimator::dynamic(Supertonic3Quantization::int8));
        const auto failure = failureOf<Supertonic3Error>([&] { manager.initialize(); });
        // Only the case is compared, because the detail in the message may differ with the kind of
        // damage.
        EXPECT_EQ(failure.errorCase(), Supertonic3Error::Case::unicodeIndexerLoadFailed);
        EXPECT_FALSE(manager.isAvailable());
    }
}

TEST_F(Supertonic3ManagerTest, DownloadAndCreateFetchesTheRepositoryAndIsReady) {
    stand_ins.writeRepository(served.path() / "Brintel/supertonic-3-coreml");
    // The fixture has already written a repository below the models directory, so the download
    // goes to another one, where nothing is present yet.
    const fs::path fresh = work.path() / "fresh";
    const auto manager = Supertonic3Manager::downloadAndCreate(
        fresh, MLComputeUnits::cpuAndGPU, Estimator::aneBucketed(Supertonic3Quantization::int6));
    EXPECT_TRUE(manager->isAvailable());
    // The bucketed int6 choice has its own file in the variants folder, which shows that the
    // chosen estimator reached the download.
    EXPECT_TRUE(fs::exists(
        fresh / "supertonic-3/VectorEstimatorVariants/VectorEstimator_L512_int6.mlmodelc"));
    stand_ins.setDurations({0.5f});
    EXPECT_EQ(manager->synthesize("Hi", "en", voice, 2, 1.0f).samples.size(), 22050u);
}

}  // namespace supertonic3_manager_tests
}  // namespace sonavex::tests

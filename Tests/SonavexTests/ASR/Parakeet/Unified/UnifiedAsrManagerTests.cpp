// The unified offline recognizer over its scripted models: the window layout, a word decoded in
// two windows' overlap kept once, timings counted from the recording's start and clipped to it,
// and the streaming interface that transcribes the buffer at finish.

#include "Sonavex/ASR/Parakeet/Unified/UnifiedAsrManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/Unified/UnifiedHarness.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace unifiedtest {
namespace {

using platform::ml::MLComputeUnits;
using sonavex::UnifiedAsrManager;
using sonavex::UnifiedBatchLayout;
using sonavex::UnifiedEncoderPrecision;
using ::testing::ElementsAre;
using testsupport::unified::ModelFolderOptions;

// Global encoder frames of the windows' starts: 0, 162, 324 ...
constexpr int windowStride = 162;

// Hears the word of each event frame once; the frame is placed by the window it came from, the
// encoder's calls counting the windows of each transcription of `windows` windows in turn.
JointScript hearsWordsAt(std::map<int, int> tokenByFrame, int windows = 1) {
    return [tokenByFrame, windows](const JointQuery& query) {
        // The remainder makes the window count start over for each transcription. With three
        // windows, the encoder's call 4 is window 1, and its frame 13 is global frame 1 * 162 + 13
        // = 175.
        const int global = query.window % windows * windowStride + query.frame;
        const auto found = tokenByFrame.find(global);
        // Once the frame's token is the last one emitted the answer is blank, which ends the
        // frame; otherwise the same word would be emitted again and again. Frames without sound
        // are blank too.
        if (query.level <= 0 || found == tokenByFrame.end() || query.lastToken == found->second) {
            return JointAnswer{.token = blank};
        }
        // Not a real probability: the value carries the global frame, so a test can read from a
        // token's confidence where it was heard, such as 300.5 for frame 300.
        return JointAnswer{.token = found->second, .probability = 0.5f + global};
    };
}

// Fixture for recognizers that load the offline encoder. It has a single model folder, so a
// recognizer built later in the same test would write its models over the earlier ones.
class UnifiedOfflineTest : public ::testing::Test {
  protected:
    std::unique_ptr<UnifiedAsrManager> recognizer(ModelFolderOptions options = {}) {
        options.streamingSuffixes = {};
        options.offline = true;
        options.encoder.log = encoderLog;
        options.joint.log = modelLog;
        if (options.vocabulary.empty()) {
            options.vocabulary = {{5, wordMark + "one"},
                                  {6, wordMark + "two"},
                                  {7, wordMark + "three"},
                                  {8, wordMark + "four"}};
        }
        testsupport::unified::writeUnifiedModelFolder(folder.path(), options);
        auto manager = std::make_unique<UnifiedAsrManager>(std::nullopt, layout(13, 13),
                                                           UnifiedEncoderPrecision::int8);
        manager->loadModels(folder.path());
        return manager;
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<testsupport::unified::EncoderLog> encoderLog =
        std::make_shared<testsupport::unified::EncoderLog>();
    std::shared_ptr<ScriptedModelLog> modelLog = std::make_shared<ScriptedModelLog>();
};

TEST(UnifiedBatchLayoutTest, WindowsOf15sOverlapBy2sInWholeFrames) {
    // The qualified name is needed because the variable being declared is also called layout and
    // hides the function from here on.
    const UnifiedBatchLayout layout{unifiedtest::layout(13, 13)};
    // 15 s are 240000 samples, or 187.5 frames of 1280; rounding down to 187 whole frames gives
    // 239360.
    EXPECT_EQ(layout.windowSamples(), 239360);
    EXPECT_EQ(layout.overlapSamples(), 32000);
    // 239360 - 32000 = 207360 samples, which is the 162 frames of windowStride.
    EXPECT_EQ(layout.strideSamples(), 207360);
    struct Case {
        std::int64_t samples;
        std::vector<std::int64_t> starts;
    };
    const Case cases[] = {
        {0, {}},
        {-5, {}},
        {1, {0}},
        {160000, {0}},
        {239360, {0}},
        {239361, {0, 207360}},
        {240000, {0, 207360}},
        {480000, {0, 207360, 414720}},
    };
    // A new window is added only when the ones before it do not reach the end: 239360 samples fit
    // in one and a single sample more needs a second. At 480000 the second window ends at 446720,
    // so a third starts at 414720.
    for (const auto& c : cases) {
        EXPECT_EQ(layout.chunkStarts(c.samples), c.starts) << c.samples;
    }
}

TEST_F(UnifiedOfflineTest, AWordInTheOverlapIsKeptOnceWithTimesFromTheRecordingsStart) {
    // Frame 175 lies in the first window and, as frame 13, in the second.
    auto manager = recognizer({.script = hearsWordsAt({{50, 5}, {175, 6}, {300, 7}}, 3)});
    const auto audio = eventAudio(480000, {50, 175, 300});
    const auto result = manager->transcribeWithTimings(audio);
    EXPECT_EQ(result.text, "one two three");
    ASSERT_EQ(encoderLog->calls().size(), 3u);
    // The input keeps its fixed size of 1501 mel frames, and the length says how many are valid:
    // 239360 / 160 = 1496 in a full window, 408 in the last one.
    EXPECT_EQ(encoderLog->calls()[0].melShape, (platform::ml::MLShape{1, 128, 1501}));
    EXPECT_EQ(encoderLog->calls()[0].melLength, 1496);
    EXPECT_EQ(encoderLog->calls()[2].melLength, (480000 - 414720) / 160);
    ASSERT_EQ(result.tokenTimings.size(), 3u);
    EXPECT_EQ(result.tokenTimings[1].token, " two");
    EXPECT_DOUBLE_EQ(result.tokenTimings[0].startTime, 50 * 0.08);
    EXPECT_DOUBLE_EQ(result.tokenTimings[1].startTime, 175 * 0.08);
    EXPECT_DOUBLE_EQ(result.tokenTimings[2].startTime, 300 * 0.08);
    EXPECT_FLOAT_EQ(result.tokenTimings[2].confidence, 300.5f);
    // The word was heard in both windows: at global frame 175 each time.
    int heardTwo = 0;
    for (const auto& query : modelLog->jointQueries()) {
        // Counts the questions that were answered with token 6. Asking again after the word was
        // emitted has 6 as the last token and is left out, so each window adds one.
        heardTwo += query.window * windowStride + query.frame == 175 && query.level > 0 &&
                    query.lastToken != 6;
    }
    EXPECT_EQ(heardTwo, 2);
    // The encoder's calls go on from 3 here; the script's remainder maps them back to windows 0 to
    // 2, so the words fall on the same frames again.
    EXPECT_EQ(manager->transcribe(audio), "one two three");
}

TEST_F(UnifiedOfflineTest, TheLastTimingEndsWithTheRecording) {
    auto manager = recognizer({.script = hearsWordsAt({{30, 5}, {124, 6}})});
    // Frame 124 would end at 125 * 0.08 = 10 s, but 159900 samples last 9.99375 s, so the last
    // token is clipped to the recording while the first keeps its whole frame.
    const auto result = manager->transcribeWithTimings(eventAudio(159900, {30, 124}));
    ASSERT_EQ(result.tokenTimings.size(), 2u);
    EXPECT_DOUBLE_EQ(result.tokenTimings[0].endTime, 31 * 0.08);
    EXPECT_DOUBLE_EQ(result.tokenTimings[1].endTime, 159900 / 16000.0);
    EXPECT_EQ(encoderLog->calls().size(), 1u);
    EXPECT_EQ(encoderLog->calls()[0].melLength, 999);
}

TEST_F(UnifiedOfflineTest, TheStreamingInterfaceTranscribesTheBufferAtFinish) {
    bool fail = true;
    // Fails on the very first question and then hears normally. The retry is a second encoder
    // call, but with one window per transcription the script places it at frame 0 again.
    auto manager =
        recognizer({.script = [&, heard = hearsWordsAt({{20, 5}})](const JointQuery& query) {
            if (fail) {
                fail = false;
                throw std::runtime_error("the joint failed");
            }
            return heard(query);
        }});
    EXPECT_EQ(manager->displayName(), "Parakeet Unified 0.6B (offline 15s batch)");
    std::vector<std::string> texts;
    manager->setPartialTranscriptCallback([&](const std::string& text) { texts.push_back(text); });
    const auto audio = eventAudio(64000, {20});
    stream(*manager, audio, 16000);
    // Appending and processing only gather audio in this recognizer, so no window may have been
    // encoded yet.
    EXPECT_TRUE(encoderLog->calls().empty());
    // A failing finish keeps the audio for another try.
    EXPECT_THROW(manager->finish(), std::exception);
    // The callback must not report anything for the attempt that failed.
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(manager->finish(), "one");
    EXPECT_EQ(manager->getPartialTranscript(), "one");
    // Nothing appended since: an empty text, still reported.
    EXPECT_EQ(manager->finish(), "");
    EXPECT_THAT(texts, ElementsAre("one", ""));
    manager->reset();
    EXPECT_EQ(manager->getPartialTranscript(), "");
}

TEST_F(UnifiedOfflineTest, EmptyShortAndUnreadableRecordings) {
    auto manager = recognizer({.script = hearsWordsAt({})});
    // An empty recording has no windows, so the encoder is not run at all.
    EXPECT_EQ(manager->transcribe(std::vector<float>{}), "");
    EXPECT_TRUE(encoderLog->calls().empty());
    EXPECT_TRUE(manager->transcribeWithTimings(std::vector<float>{}).tokenTimings.empty());
    EXPECT_EQ(manager->transcribe(std::vector<float>{0.5f}), "");
    // A single sample still makes a window, though it is too short for one mel frame: 1 / 160
    // rounds down to 0. The encoder runs and the text stays empty.
    EXPECT_EQ(encoderLog->calls().back().melLength, 0);
    EXPECT_EQ(manager->transcribe(std::vector<float>(30000, std::nanf(""))), "");
    EXPECT_EQ(manager->transcribe(monoBuffer(eventAudio(16000, {}))), "");

    UnifiedAsrManager unloaded(std::nullopt, layout(13, 13), UnifiedEncoderPrecision::int8);
    try {
        unloaded.transcribe(std::vector<float>(100));
        ADD_FAILURE() << "transcribed without models";
    } catch (const sonavex::ASRError& error) {
        EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::notInitialized);
    }
    // Cleanup puts the recognizer back in the state of one that was never loaded, so transcribing
    // fails again.
    manager->cleanup();
    EXPECT_THROW(manager->transcribe(std::vector<float>(100)), sonavex::ASRError);
}

TEST_F(UnifiedOfflineTest, TheInt8OfflineEncoderRunsOnTheCpuAndNeuralEngine) {
    const testsupport::ModelLoadRecorder loads;
    // Loading is all that matters here, so the recognizer is dropped at once. It is built without
    // a configuration, which leaves the choice of units to the recognizer.
    recognizer();
    EXPECT_EQ(loads.unitsOf("parakeet_unified_encoder_int8.mlmodelc"),
              MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(loads.unitsOf("parakeet_unified_decoder.mlmodelc"), MLComputeUnits::cpuOnly);
}

}  // namespace
}  // namespace unifiedtest

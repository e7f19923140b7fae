// The offline Sortformer diarizer with a scripted model that hears a tone per speaker and may
// answer each window in another speaker order: the window geometry, the stitching of speaker
// orders across windows, and refused input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerDiarizer.h"
#include "Sonavex/Diarizer/Sortformer/Offline/SortformerSpeakerStitcher.h"
#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "SonavexTestSupport/ScriptedSortformerModel.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::OfflineSortformerConfig;
using sonavex::OfflineSortformerDiarizer;
using sonavex::OfflineSortformerModels;
using sonavex::SortformerError;
using namespace testsupport::sortformer;

namespace {

// Speaker s's tone for `seconds`, or silence for a negative speaker, one stretch after another.
std::vector<float> voices(const std::vector<std::pair<int, double>>& stretches,
                          double rate = 16000) {
    std::vector<float> samples;
    for (const auto& [speaker, seconds] : stretches) {
        const auto count = static_cast<std::size_t>(std::lround(seconds * rate));
        for (std::size_t i = 0; i < count; ++i) {
            // Time is taken from the samples written so far, not from the start of the stretch, so
            // a tone keeps its phase across the stretches and the recording has one clock.
            const double t = static_cast<double>(samples.size()) / rate;
            // The sign is tested before the tone table is indexed, so a negative speaker never
            // reaches it.
            samples.push_back(speaker < 0
                                  ? 0.0f
                                  : static_cast<float>(0.3 * std::sin(2 * std::numbers::pi *
                                                                      speakerToneHz[speaker] * t)));
        }
    }
    return samples;
}

struct SortformerTurn {
    std::int64_t slot;
    double start;
    double end;
};

// Turns come out slot by slot and by segment within a slot, not in order of time. A later turn of
// slot 0 therefore stands before an earlier one of slot 1.
std::vector<SortformerTurn> turns(const sonavex::DiarizerTimeline& timeline) {
    std::vector<SortformerTurn> result;
    for (const auto& [slot, speaker] : timeline.speakers()) {
        for (const auto& segment : speaker->finalizedSegments()) {
            result.push_back({slot, segment.startTime(), segment.endTime()});
        }
    }
    return result;
}

class OfflineSortformerDiarizerTest : public ::testing::Test {
  protected:
    std::unique_ptr<OfflineSortformerDiarizer> diarizer(
        testsupport::sortformer::OfflineModelOptions options = {},
        OfflineSortformerConfig config = {},
        std::optional<sonavex::DiarizerTimelineConfig> timeline = {}) {
        // The log has to be attached before the model is written, since the options are what the
        // scripted model is built from.
        options.melLengths = melLengths;
        // The counter gives each model its own path, so a test can build several diarizers with
        // different scripts.
        const auto path = folder.path() / ("offline" + std::to_string(++models) + ".mlmodelc");
        writeOfflineSortformerModel(path, options);
        auto made = std::make_unique<OfflineSortformerDiarizer>(config, timeline);
        made->initialize(path, platform::ml::MLComputeUnits::cpuOnly);
        return made;
    }

    bool logged(const std::string& text) const {
        // The whole line has to match, but it may have been logged at any point since the fixture
        // was set up.
        const auto lines = capture.messages("OfflineSortformerDiarizer");
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    testsupport::TemporaryDirectory folder;
    platform::log::ScopedLogCapture capture;
    // Receives the mel length of each window the model is run on. It keeps growing over calls and
    // diarizers, so tests clear it before each recording they want to look at.
    const std::shared_ptr<std::vector<std::int64_t>> melLengths =
        std::make_shared<std::vector<std::int64_t>>();
    int models = 0;
};

}  // namespace

TEST_F(OfflineSortformerDiarizerTest, WindowsStepOverTheRecordingAndStopAtItsEnd) {
    auto offline = diarizer();
    EXPECT_EQ(offline->processComplete({}, std::nullopt)->numFrames(), 0);
    EXPECT_TRUE(melLengths->empty());

    // Ten seconds are 1001 mel frames, which fit one window. Eight mel frames make one output
    // frame, rounded up: 1001 / 8 = 125.1, so 126.
    EXPECT_EQ(offline->processComplete(voices({{0, 10.0}}), std::nullopt)->numFinalizedFrames(),
              126);
    EXPECT_EQ(*melLengths, (std::vector<std::int64_t>{1001}));

    melLengths->clear();
    // A hundred seconds are 10001 mel frames. Windows hold 3072 and overlap by 800, so they start
    // every 2272 frames; the fifth starts at 9088 and has 913 left. The next start, 11360, lies
    // past the end. Overlapping frames count once in the total: 10001 / 8 rounds up to 1251.
    const auto hundred = offline->processComplete(voices({{0, 100.0}}), std::nullopt);
    EXPECT_EQ(*melLengths, (std::vector<std::int64_t>{3072, 3072, 3072, 3072, 913}));
    EXPECT_EQ(hundred->numFinalizedFrames(), 1251);
    EXPECT_TRUE(logged("Offline diarization: 5 window(s), 1251 frames"));

    // Exactly one window of mel frames still takes a second, all in the overlap.
    melLengths->clear();
    offline->processComplete(std::vector<float>(3071 * 160 - 112, 0.01f), std::nullopt);
    // The second window starts at 2272, still inside the 3072 frames, and gets the remaining 800.
    EXPECT_EQ(*melLengths, (std::vector<std::int64_t>{3072, 800}));
}

TEST_F(OfflineSortformerDiarizerTest, ALaterWindowsSpeakerOrderIsMappedBack) {
    // At 100 mel frames a second the first window ends at 30.72 s and the second starts at 22.72
    // s. Speaker 1 talks throughout their overlap, which gives the stitcher a voice to match the
    // swapped columns by.
    const auto audio = voices({{0, 20.0}, {1, 20.0}, {0, 20.0}});
    // The second window answers with the two speakers' columns swapped.
    auto offline = diarizer({.speakerOrders = {{0, 1, 2, 3}, {1, 0, 2, 3}}});
    const auto result = turns(*offline->processComplete(audio, std::nullopt));
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].slot, 0);
    EXPECT_NEAR(result[0].start, 0.0, 0.1);
    EXPECT_NEAR(result[0].end, 20.0, 0.1);
    // Slot 0's second turn, at 40 s, is listed before slot 1's at 20 s because turns are grouped
    // by slot.
    EXPECT_EQ(result[1].slot, 0);
    EXPECT_NEAR(result[1].start, 40.0, 0.1);
    EXPECT_EQ(result[2].slot, 1);
    EXPECT_NEAR(result[2].start, 20.0, 0.1);
    EXPECT_NEAR(result[2].end, 40.0, 0.1);

    // Without overlap nothing is aligned: each window keeps its own order.
    auto endToEnd = diarizer({.speakerOrders = {{0, 1, 2, 3}, {1, 0, 2, 3}}},
                             {sonavex::ModelNames::Sortformer::ModelPrecision::fp16, 0});
    // Here the second window starts at 30.72 s and shares no frames with the first. Its swapped
    // columns stay swapped, so the voice that returns at 40 s shows up in slot 1 instead of slot
    // 0.
    const auto unaligned = turns(*endToEnd->processComplete(audio, std::nullopt));
    EXPECT_TRUE(std::any_of(unaligned.begin(), unaligned.end(),
                            [](const SortformerTurn& t) { return t.slot == 1 && t.start > 39.0; }));
}

TEST_F(OfflineSortformerDiarizerTest, TheStitcherPicksTheBestPermutationTheEarliestAmongEquals) {
    namespace stitcher = sonavex::SortformerSpeakerStitcher;
    // Global speaker 0 agrees with window speaker 1 and the reverse.
    const std::vector<float> global = {0.9f, 0.1f, 0.9f, 0.1f, 0.1f, 0.9f};
    const std::vector<float> window = {0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f};
    EXPECT_EQ(stitcher::alignment(global, window, 3, 2), (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(stitcher::alignment(std::vector<float>(16, 0.0f), window, 4, 4),
              (std::vector<std::int64_t>{0, 1, 2, 3}));
    // Four frames of two speakers need 8 values and these vectors hold 6, so the order is left as
    // it is. The same answer comes back when there are zero frames to compare.
    EXPECT_EQ(stitcher::alignment(global, window, 4, 2), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(stitcher::alignment(global, window, 0, 2), (std::vector<std::int64_t>{0, 1}));
}

TEST_F(OfflineSortformerDiarizerTest, BadModelsAndSettingsAreHandled) {
    // Constructed without initialize, so it has no model. Processing must then throw rather than
    // return an empty timeline that would look like silence.
    OfflineSortformerDiarizer bare;
    EXPECT_FALSE(bare.isAvailable());
    try {
        bare.processComplete(voices({{0, 1.0}}), std::nullopt);
        FAIL();
    } catch (const SortformerError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Sortformer diarizer not initialized. Call initialize() first.");
    }

    // Ten output frames of four speakers make 40 values, while a window of 1001 mel frames needs
    // 126 * 4 = 504. A short output has to be refused before it is read as a full window.
    auto shortOutput = diarizer({.outputFrames = 10});
    try {
        shortOutput->processComplete(voices({{0, 10.0}}), std::nullopt);
        FAIL();
    } catch (const SortformerError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Inference failed: speaker_preds holds 40 values, fewer than the 504 of its "
                  "window");
    }

    // Three timeline slots would split the model's four columns: the model's four are used.
    auto threeSlots = diarizer({}, {}, sonavex::DiarizerTimelineConfig::defaultConfig(3, 0.08f));
    // Speaker 3 uses the last of the four columns, so the slot can exist only if the capacity was
    // raised from three to four.
    const auto timeline = threeSlots->processComplete(voices({{3, 5.0}}), std::nullopt);
    EXPECT_EQ(timeline->speakerCapacity(), 4);
    EXPECT_TRUE(timeline->speakers().contains(3));

    // Other rates are resampled first.
    melLengths->clear();
    // Ten seconds at 48 kHz are 480000 samples. The 1001 mel frames show that they were brought
    // down to 160000 first; taken as 16 kHz audio they would make about 3000.
    diarizer()->processComplete(voices({{0, 10.0}}, 48000), 48000.0);
    EXPECT_EQ(*melLengths, (std::vector<std::int64_t>{1001}));
}

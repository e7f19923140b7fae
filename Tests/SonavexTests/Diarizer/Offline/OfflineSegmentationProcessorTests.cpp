// Sliding-window segmentation of whole recordings through the scripted offline model: the
// windows and batches sent, the frames decoded, the outputs accepted and refused, the chunk
// handler, cancellation and the summary lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Segmentation/OfflineSegmentationProcessor.h"
#include "TestSupport/Failures.h"
#include "TestSupport/Ramps.h"
#include "TestSupport/ScriptedDiarizerModels.h"
#include "TestSupport/ScriptedOfflineDiarizerModels.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::ml::MLMultiArrayDataType;
using sonavex::ArrayAudioSampleSource;
using sonavex::OfflineDiarizationError;
using sonavex::OfflineDiarizerConfig;
using sonavex::OfflineSegmentationProcessor;
using sonavex::SegmentationChunk;
using sonavex::SegmentationChunkContinuation;
using sonavex::SegmentationOutput;
using testsupport::diarizer::FrameContent;
using testsupport::diarizer::setFrames;
using namespace testsupport::offline;

namespace {

// Each test gets a new fixture, so the model log and the captured lines start empty. Runs within
// one test add to the same log, each on a model of its own. The default config steps the windows
// by 32000 samples, which is 2 s.
class OfflineSegmentationTest : public ::testing::Test {
  protected:
    // The counter gives each model its own name in the shared temporary folder, so that a test can
    // load several side by side.
    std::shared_ptr<platform::ml::MLModel> model(OfflineSegmentationOptions options = {}) {
        OfflineModelOptions all;
        all.segmentation = std::move(options);
        all.log = log;
        return testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "offline-segmentation-" + std::to_string(models++),
            scriptedOfflineSegmentationModel(all));
    }

    // The temporary pointer returned by model() lives to the end of the full expression, so the
    // dereferenced model stays valid for the whole of process().
    SegmentationOutput run(const std::vector<float>& audio, OfflineSegmentationOptions options = {},
                           const sonavex::SegmentationChunkHandler& handler = {}) {
        return OfflineSegmentationProcessor().process(ArrayAudioSampleSource(audio),
                                                      *model(std::move(options)), config, handler);
    }

    // Moves the options into the run, which is fine because the body is run once. It checks the
    // error's case itself, so it suits only failures of processing; an empty recording has another
    // case and is tested by hand.
    std::string segmentationFailure(const std::vector<float>& audio,
                                    OfflineSegmentationOptions options) {
        const auto error = testsupport::failureOf<OfflineDiarizationError>(
            [&] { run(audio, std::move(options)); });
        EXPECT_EQ(error.errorCase(), OfflineDiarizationError::Case::processingFailed);
        return error.detail();
    }

    std::vector<std::string> debugLines() const { return capture.messages("OfflineSegmentation"); }

    testsupport::TemporaryDirectory folder;
    int models = 0;
    const std::shared_ptr<OfflineModelLog> log = std::make_shared<OfflineModelLog>();
    OfflineDiarizerConfig config;
    platform::log::ScopedLogCapture capture;
};

// The recording's samples [start, start + 160000), zeros past its end.
std::vector<float> expectedWindow(const std::vector<float>& audio, std::int64_t start) {
    std::vector<float> window(windowSamples, 0.0f);
    // The second condition ends the copy at the end of the recording and leaves the zeros in
    // place. std::ssize keeps the comparison signed.
    for (std::int64_t i = 0; i < windowSamples && start + i < std::ssize(audio); ++i) {
        window[static_cast<std::size_t>(i)] = audio[static_cast<std::size_t>(start + i)];
    }
    return window;
}

// Samples that repeat a rise from 0.001 over every 1000, none of them silent.
std::vector<float> sawtoothAudio(std::int64_t samples) {
    // As no sample is zero, padding can't be mistaken for audio when whole windows are compared.
    return testsupport::sawtooth(static_cast<std::size_t>(samples), 1000, 0.001f, 1.0f);
}

// Copies the row, so that it can be compared with a vector.
std::vector<float> row(const sonavex::FrameMatrix& matrix, std::int64_t frame) {
    const auto values = matrix.row(frame);
    return {values.begin(), values.end()};
}

}  // namespace

TEST_F(OfflineSegmentationTest, EveryStartBelowTheEndIsAWindowBuiltFromTheRecording) {
    struct Case {
        std::int64_t samples;
        std::vector<std::int64_t> batches;
    };
    // Windows start at each multiple of 32000 below the end. 160000 samples give five starts, 0 to
    // 128000, and one sample more adds a sixth at 160000. 33 steps exceed the batch limit of 32
    // and leave a batch of one.
    for (const auto& c :
         {Case{1, {1}}, Case{160000, {5}}, Case{160001, {6}}, Case{33 * 32000, {32, 1}}}) {
        const auto audio = sawtoothAudio(c.samples);
        // The log keeps growing over the cases, so each case looks only at what was added after
        // these sizes.
        const auto before = log->segmentationWindows().size();
        const auto batchesBefore = log->segmentationBatches().size();
        const auto output = run(audio, {.keepWindows = true});

        const auto windows = std::accumulate(c.batches.begin(), c.batches.end(), std::int64_t{0});
        EXPECT_EQ(output.numChunks, windows) << c.samples;
        // The warm-up is a batch of one zero window before the run's batches.
        const auto batches = log->segmentationBatches();
        EXPECT_EQ(
            std::vector<std::int64_t>(
                batches.begin() + static_cast<std::ptrdiff_t>(batchesBefore + 1), batches.end()),
            c.batches);
        const auto seen = log->segmentationWindows();
        for (std::int64_t w = 0; w < windows; ++w) {
            // The + 1 skips the zero window of this run's warm-up.
            EXPECT_EQ(seen[before + 1 + static_cast<std::size_t>(w)],
                      expectedWindow(audio, w * 32000))
                << c.samples << " window " << w;
            // The offsets are whole multiples of 2 s, which a double holds exactly, so no
            // tolerance is needed.
            EXPECT_EQ(output.chunkOffsets[static_cast<std::size_t>(w)],
                      2.0 * static_cast<double>(w));
        }
        EXPECT_EQ(output.numFrames, segmentationFrames);
        EXPECT_EQ(output.numSpeakers, 3);
        EXPECT_DOUBLE_EQ(output.frameDuration, 10.0 / 589);
    }
}

TEST_F(OfflineSegmentationTest, FramesDecodeThroughThePowersetTable) {
    std::vector<float> audio(160000, 0.0f);
    // Each stretch of ten frames carries one powerset class, and the checks read its middle. The
    // second number, the voice, has no part in the weights.
    setFrames(audio, 0, 0, 10, {0, 0});
    setFrames(audio, 0, 10, 20, {1, 1});
    setFrames(audio, 0, 20, 30, {4, 1});
    setFrames(audio, 0, 30, 40, {6, 2});
    setFrames(audio, 0, 40, 50, {8, 0});
    const auto output = run(audio);
    const auto& weights = output.speakerWeights[0];
    // Class 0 is silence, 1 is speaker 0 alone, 4 is speakers 0 and 1, and 6 is speakers 1 and 2.
    EXPECT_EQ(row(weights, 5), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(row(weights, 15), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(row(weights, 25), (std::vector<float>{1, 1, 0}));
    EXPECT_EQ(row(weights, 35), (std::vector<float>{0, 1, 1}));
    // Class 8 is beyond a seven-class model: every score ties at 0 and the lowest class wins.
    EXPECT_EQ(row(weights, 45), (std::vector<float>{0, 0, 0}));
    // The log probabilities are normalised over the classes, so their exponentials add up to 1.
    // This also holds for the tie in frame 45, where each of the seven classes gets 1 ÷ 7.
    for (const std::int64_t frame : {0, 15, 45}) {
        const auto logProbs = output.logProbs[0].row(frame);
        double total = 0;
        for (const float value : logProbs) {
            total += std::exp(value);
        }
        EXPECT_NEAR(total, 1.0, 1e-5);
    }

    // With nine classes, class 8 does win frame 45, but the table ends at entry 7. The frame takes
    // that last entry, all three speakers, and a line is logged instead of an error.
    const auto nine = run(audio, {.classes = 9});
    EXPECT_EQ(row(nine.speakerWeights[0], 45), (std::vector<float>{1, 1, 1}));
    const auto lines = debugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Segmentation model returned 9 classes but only 8 powerset entries "
                        "available"),
              lines.end());
    // Only the decoding is limited to the table. The log probabilities keep all nine columns.
    EXPECT_EQ(nine.logProbs[0].columns, 9);
}

TEST_F(OfflineSegmentationTest, OutputsOfOtherNamesTypesAndRanksAreRead) {
    // 40000 samples give two windows, at 0 and at 32000, the second mostly padding.
    std::vector<float> audio(40000, 0.0f);
    setFrames(audio, 0, 0, 100, {5, 1});
    const auto reference = run(audio);
    for (const auto& options :
         {OfflineSegmentationOptions{.outputName = "log_prob"},
          OfflineSegmentationOptions{.outputName = "scores"},
          OfflineSegmentationOptions{.scoreType = MLMultiArrayDataType::float16}}) {
        const auto output = run(audio, options);
        // Only the decoded weights are compared. They depend on which class scores highest, so the
        // narrower score type has no effect on them.
        EXPECT_EQ(output.speakerWeights, reference.speakerWeights) << options.outputName;
    }
    const auto rankTwo = run(audio, {.rankTwo = true});
    // An output of rank two has no axis for the batch and describes a single window, so there is
    // one chunk here against two in the reference.
    ASSERT_EQ(rankTwo.numChunks, 1);
    EXPECT_EQ(rankTwo.speakerWeights[0], reference.speakerWeights[0]);
}

TEST_F(OfflineSegmentationTest, OutputsThatBreakTheContractAreRefused) {
    const std::vector<float> audio(40000, 0.0f);
    // The two windows of the recording plus the extra one make 3 for a batch of 2.
    EXPECT_EQ(segmentationFailure(audio, {.extraWindows = 1}),
              "Segmentation output segments holds 3 windows for a batch of 2");
    EXPECT_EQ(segmentationFailure(audio, {.shape = MLShape{1, 1, 589, 7}}),
              "Unexpected segmentation output shape [1, 1, 589, 7]");
    // Only the output's name is looked for, as the rest of this message isn't fixed by the test.
    EXPECT_NE(
        segmentationFailure(audio, {.scoreType = MLMultiArrayDataType::int32}).find("segments"),
        std::string::npos);

    try {
        run({});
        // Reached only if nothing was thrown. Without it the test would pass when an empty
        // recording is accepted.
        FAIL() << "segmented an empty recording";
    } catch (const OfflineDiarizationError& error) {
        EXPECT_EQ(error.errorCase(), OfflineDiarizationError::Case::noSpeechDetected);
    }
}

TEST_F(OfflineSegmentationTest, AStoppedHandlerHearsNoMoreButSegmentationGoesOn) {
    const auto audio = sawtoothAudio(10 * 32000);
    std::vector<std::int64_t> delivered;
    const auto output = run(audio, {}, [&](const SegmentationChunk& chunk) {
        delivered.push_back(chunk.chunkIndex);
        EXPECT_EQ(chunk.speakerWeights.frames, segmentationFrames);
        EXPECT_EQ(chunk.chunkOffsetSeconds, 2.0 * static_cast<double>(chunk.chunkIndex));
        // Chunk 3 is still delivered, since the answer to it is what stops the handler. The output
        // nevertheless holds all ten windows, so stop ends the deliveries and not the run.
        return chunk.chunkIndex == 3 ? SegmentationChunkContinuation::stop
                                     : SegmentationChunkContinuation::proceed;
    });
    EXPECT_EQ(delivered, (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(output.numChunks, 10);
}

TEST_F(OfflineSegmentationTest, CancellationStopsTheRunBeforeTheNextPrediction) {
    std::stop_source stop;
    const platform::concurrency::CancellationScope scope(stop.get_token());
    int predictions = 0;
    // 70 windows need three batches: 32, 32 and 6. The stop is requested inside the second
    // prediction, so there is still work left that must not be sent.
    const auto audio = sawtoothAudio(70 * 32000);
    EXPECT_THROW(run(audio, {.onPrediction =
                                 [&] {
                                     if (++predictions == 2) {
                                         stop.request_stop();
                                     }
                                 }}),
                 platform::concurrency::CancellationError);
    // The warm-up and the first batch ran; the second batch was never sent.
    EXPECT_EQ(predictions, 2);
}

TEST_F(OfflineSegmentationTest, SummaryLinesDescribeTheRun) {
    std::vector<float> audio(160000, 0.0f);
    run(audio);
    const auto lines = debugLines();
    // This line comes before the others of the run and gives the sizes in samples.
    EXPECT_EQ(lines.front(),
              "Offline segmentation: chunkSize=160000, stepSize=32000, totalSamples=160000");
    const auto has = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("Chunk 0 speaker frame counts: [0, 0, 0]"));
    // Every frame scores class 0 at 1 and the others at 0: p(0) = e ÷ (e + 6).
    EXPECT_TRUE(
        has("Segmentation histogram: speechFrames=0 totalFrames=2945 speechRatio=0.000 "
            "avgNonSpeechProb=0.312"));
    // The seconds add up the windows and not the recording: 2945 × 10 ÷ 589 = 50 s for five
    // overlapping windows over 10 s of audio.
    EXPECT_TRUE(
        has("Segmentation mask speech frames = 2945 / 2945 (ratio=1.000, "
            "speechSeconds\u224850.0s)"));
    // The measured times differ from run to run, so only the fixed start of the line is compared.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Segmentation timings: windows=5 prepareTotal=");
    }));
}

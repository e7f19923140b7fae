// One window through the scripted segmentation model: what the model is sent, how its scores
// decode, and the outputs it refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/ML/MLModelError.h"
#include "Sonavex/Diarizer/Segmentation/SegmentationProcessor.h"
#include "Sonavex/Shared/DiarizerError.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScriptedDiarizerModels.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace testsupport::diarizer;
using sonavex::DiarizerError;
using sonavex::SegmentationProcessor;

namespace {

class SegmentationProcessorTest : public ::testing::Test {
  protected:
    // Each call writes a model under a new name, so one test can hold several at once. The
    // fixture's log replaces whatever log the options carry, which means that calls to different
    // models collect in the same list.
    std::shared_ptr<platform::ml::MLModel> model(SegmentationOptions options = {}) {
        options.log = log;
        return testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "segmentation-" + std::to_string(models++),
            scriptedSegmentationModel(std::move(options)));
    }

    // The message of the DiarizerError the window fails with.
    std::string segmentationFailure(const platform::ml::MLModel& segmentation,
                                    const std::vector<float>& audio,
                                    std::int64_t chunkSize = testsupport::diarizer::windowSamples) {
        // The call must fail with a DiarizerError of the processingFailed case. Errors of the
        // model runtime have another type and are tested with EXPECT_THROW instead.
        const auto error = testsupport::failureOf<DiarizerError>(
            [&] { processor.getSegments(audio, segmentation, chunkSize); });
        EXPECT_EQ(error.errorCase(), DiarizerError::Case::processingFailed);
        return error.what();
    }

    testsupport::TemporaryDirectory folder;
    int models = 0;
    // Shared with the scripted models, so a test can read what they were sent once a call has
    // returned.
    const std::shared_ptr<SegmentationLog> log = std::make_shared<SegmentationLog>();
    const SegmentationProcessor processor;
};

// The speakers each frame decodes to.
std::vector<std::vector<float>> speakersByFrame(const sonavex::DecodedSegmentation& decoded) {
    // Lays the activities out as one {speaker 0, speaker 1, speaker 2} row per frame, so that
    // whole frames can be compared at once.
    std::vector<std::vector<float>> frames;
    for (std::int64_t f = 0; f < decoded.frameCount(); ++f) {
        frames.push_back({decoded.activity(f, 0), decoded.activity(f, 1), decoded.activity(f, 2)});
    }
    return frames;
}

}  // namespace

TEST_F(SegmentationProcessorTest, AShortSliceIsPaddedAndItsFramesDecodeToTheirSpeakers) {
    auto segmentation = model();
    // Half a window of audio. The three marked stretches end at frame 160, so later frames,
    // including those over the padding, must decode to silence.
    std::vector<float> audio(80000, 0.0f);
    setFrames(audio, 0, 0, 100, {.powersetClass = 1, .voice = 1});
    setFrames(audio, 0, 100, 150, {.powersetClass = 5, .voice = 2});
    setFrames(audio, 0, 150, 160, {.powersetClass = 6, .voice = 2});
    // A NaN sample must reach the model unchanged rather than being replaced or causing a refusal.
    audio[7] = std::nanf("");

    const auto result =
        processor.getSegments(audio, *segmentation, testsupport::diarizer::windowSamples);

    ASSERT_EQ(result.segmentation.frameCount(), frameCount);
    const auto frames = speakersByFrame(result.segmentation);
    // Frame ranges exclude their end, so frame 99 is still class 1, speaker 0 alone, and frame 100
    // is the first of class 5, speakers 0 and 2 together. Class 6 at frame 155 is speakers 1 and
    // 2.
    EXPECT_EQ(frames[0], (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(frames[99], (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(frames[100], (std::vector<float>{1, 0, 1}));
    EXPECT_EQ(frames[155], (std::vector<float>{0, 1, 1}));
    for (std::size_t f = 160; f < frames.size(); ++f) {
        ASSERT_EQ(frames[f], (std::vector<float>{0, 0, 0})) << f;
    }
    // The model's own output travels along with the decoded frames, with its segments feature
    // still readable.
    ASSERT_TRUE(result.output);
    EXPECT_TRUE(result.output->featureValue("segments"));

    const auto sent = log->calls().at(0);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(testsupport::diarizer::windowSamples));
    EXPECT_TRUE(std::isnan(sent[7]));
    // The comparison starts after the NaN, which would count as unequal even to itself.
    EXPECT_TRUE(std::equal(audio.begin() + 8, audio.end(), sent.begin() + 8));
    EXPECT_EQ(std::count(sent.begin() + 80000, sent.end(), 0.0f), 80000);
}

TEST_F(SegmentationProcessorTest, ALongSliceIsCutAndHalfPrecisionScoresAreReadByValue) {
    // 40000 samples more than a window holds; the model must receive the first 160000 and nothing
    // of the rest.
    std::vector<float> audio(200000, 0.25f);
    setFrames(audio, 0, 0, frameCount, {.powersetClass = 3, .voice = 1});
    // The same audio goes through both score types and must decode alike. Half-precision scores
    // read as if they were 32-bit floats would not give class 3, speaker 2 alone, in each frame.
    for (const auto type : {MLMultiArrayDataType::float32, MLMultiArrayDataType::float16}) {
        auto segmentation = model({.scoreType = type});
        const auto result =
            processor.getSegments(audio, *segmentation, testsupport::diarizer::windowSamples);
        const auto frames = speakersByFrame(result.segmentation);
        EXPECT_EQ(std::count(frames.begin(), frames.end(), std::vector<float>{0, 0, 1}),
                  frameCount);
    }
    // Both models wrote to the one log, so the loop covers the input of the float32 run and of the
    // float16 run.
    for (const auto& sent : log->calls()) {
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), audio.begin()));
        EXPECT_EQ(sent.size(), static_cast<std::size_t>(testsupport::diarizer::windowSamples));
    }
    // Integer scores are refused with the model layer's error, not a DiarizerError. The case comes
    // after the loop over the log, so its call is not part of that check.
    auto integers = model({.scoreType = MLMultiArrayDataType::int32});
    EXPECT_THROW(processor.getSegments(audio, *integers, testsupport::diarizer::windowSamples),
                 platform::ml::MLModelError);
}

TEST_F(SegmentationProcessorTest, OutputsOutsideTheContractAreRefusedNamingTheirShape) {
    const std::vector<float> audio(testsupport::diarizer::windowSamples, 0.0f);
    struct Case {
        const char* name;
        SegmentationOptions options;
        std::string message;
    };
    const std::string prefix =
        "Processing failed: Segmentation model output segments has the unsupported shape ";
    // An accepted output has exactly three dimensions, at least one batch, at least one frame and
    // no more than seven classes. The message repeats the offending shape, so each case can be
    // told from the others by its text alone.
    const std::vector<Case> cases = {
        {"no segments",
         {.segments = false},
         "Processing failed: Missing segments output from segmentation model"},
        {"eight classes", {.classes = 8}, prefix + "[1, 589, 8]"},
        {"another rank", {.shape = MLShape{589, 7}}, prefix + "[589, 7]"},
        {"a fourth dimension", {.shape = MLShape{1, 1, 589, 7}}, prefix + "[1, 1, 589, 7]"},
        {"no batch", {.shape = MLShape{0, 589, 7}}, prefix + "[0, 589, 7]"},
        {"no frames", {.shape = MLShape{1, 0, 7}}, prefix + "[1, 0, 7]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto segmentation = model(c.options);
        EXPECT_EQ(segmentationFailure(*segmentation, audio), c.message);
    }
    // Frames without scores, or a larger batch, still decode: batch 0 alone, no speaker.
    for (const auto& shape : {MLShape{1, 589, 0}, MLShape{2, 589, 7}}) {
        auto segmentation = model({.shape = shape});
        const auto result =
            processor.getSegments(audio, *segmentation, testsupport::diarizer::windowSamples);
        EXPECT_EQ(result.segmentation.frameCount(), 589);
        // Three values per frame, so a count of 589 * 3 zeros means that each speaker is inactive
        // throughout.
        EXPECT_EQ(
            std::count(result.segmentation.values.begin(), result.segmentation.values.end(), 0.0f),
            589 * 3);
    }
}

TEST_F(SegmentationProcessorTest, WindowsThatAreNotPositiveAndFailedPredictionsEndTheCall) {
    // The script fails the first prediction only, numbered 0. The refused windows below must not
    // use it up, or the later EXPECT_THROW would find a working model.
    auto segmentation = model({.throwsAt = [](int call) { return call == 0; }});
    const std::vector<float> audio(1000, 0.0f);
    for (const std::int64_t chunkSize : {0, -160000}) {
        EXPECT_EQ(segmentationFailure(*segmentation, audio, chunkSize),
                  "Processing failed: Segmentation window of " + std::to_string(chunkSize) +
                      " samples is not positive");
    }
    // An empty log proves that the window size is checked before the model is run.
    EXPECT_TRUE(log->calls().empty());
    EXPECT_THROW(processor.getSegments(audio, *segmentation, testsupport::diarizer::windowSamples),
                 platform::ml::MLModelError);
    // The second prediction succeeds with the same processor and model, so a failed call leaves
    // nothing behind that affects the next one.
    EXPECT_EQ(processor.getSegments(audio, *segmentation, testsupport::diarizer::windowSamples)
                  .segmentation.frameCount(),
              frameCount);
}

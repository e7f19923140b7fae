// Masks and a window through the scripted embedding model: what the model is given (looping,
// valid frames, zero rows), the embeddings it gives back, and the outputs it refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "Platform/ML/MLModelError.h"
#include "Sonavex/Diarizer/Extraction/EmbeddingExtractor.h"
#include "Sonavex/Shared/DiarizerError.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScriptedDiarizerModels.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace testsupport::diarizer;
using sonavex::DiarizerError;
using sonavex::EmbeddingExtractor;

namespace {

// Keeps what the tests share: every model built here is given the same log, so after a call a test
// can read which waveform and mask rows the model received and how often it ran.
class EmbeddingExtractorTest : public ::testing::Test {
  protected:
    // The options come in by value because the log is written into them before they move into the
    // model; a log set by the caller is replaced. The counter gives each model its own name, so
    // several extractors in one test do not share a path in the folder.
    std::unique_ptr<EmbeddingExtractor> extractor(EmbeddingOptions options = {}) {
        options.log = log;
        return std::make_unique<EmbeddingExtractor>(testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "embedding-" + std::to_string(models++),
            scriptedEmbeddingModel(std::move(options))));
    }

    // The DiarizerError the call fails with.
    static DiarizerError extractionFailure(EmbeddingExtractor& extractor,
                                           const std::vector<float>& audio,
                                           const std::vector<std::vector<float>>& masks) {
        return testsupport::failureOf<DiarizerError>(
            [&] { extractor.getEmbeddings(audio, masks, 10.0f); });
    }

    testsupport::TemporaryDirectory folder;
    int models = 0;
    // Shared with the model, and handed over when extractor() runs. A test that wants a fresh
    // count of calls has to replace it before building the next extractor.
    std::shared_ptr<EmbeddingLog> log = std::make_shared<EmbeddingLog>();
};

// Sets frames from up to but not including to, leaving the rest 0. The mass is the length times
// the weight, so ones(100, 300, 0.5f) weighs 100. Nothing checks the range: to may not exceed
// frameCount.
std::vector<float> ones(std::int64_t from, std::int64_t to, float weight = 1.0f) {
    std::vector<float> mask(frameCount, 0.0f);
    std::fill(mask.begin() + from, mask.begin() + to, weight);
    return mask;
}

std::vector<float> scaled(std::vector<float> vector, float factor) {
    for (float& value : vector) {
        value *= factor;
    }
    return vector;
}

}  // namespace

// The expected embedding is the sum over frames of mask weight times voice vector, not divided by
// the mass. That is why 100 frames at 1 and 200 frames at 0.5 both give a factor of 100.
TEST_F(EmbeddingExtractorTest, EachMaskGetsTheVoiceOfItsFramesWeightedAndUnnormalised) {
    auto embedder = extractor();
    std::vector<float> audio(windowSamples, 0.0f);
    setFrames(audio, 0, 0, 100, {.powersetClass = 1, .voice = 2});
    setFrames(audio, 0, 100, 300, {.powersetClass = 2, .voice = 3});

    const auto embeddings = embedder->getEmbeddings(
        audio, {ones(0, 100), ones(100, 300, 0.5f), ones(0, 300), ones(300, 309)}, 10.0f);

    // Four masks give four embeddings in mask order, even though one of them never reaches the
    // model.
    ASSERT_EQ(embeddings.size(), 4u);
    EXPECT_EQ(embeddings[0], scaled(voiceVector(2), 100));
    EXPECT_EQ(embeddings[1], scaled(voiceVector(3), 100));
    auto both = scaled(voiceVector(2), 100);
    // Voice 3 speaks in 200 of the 300 frames and its vector puts its weight at index 3, so the
    // mixed mask adds 200 there to the 100 of voice 2.
    both[3] = 200;
    EXPECT_EQ(embeddings[2], both);
    // A mass of 9 is below the threshold: zeros, and no prediction.
    EXPECT_EQ(embeddings[3], std::vector<float>(256, 0.0f));
    const auto calls = log->calls();
    // The fourth mask is skipped, which leaves one prediction for each of the first three.
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.waveform, calls[0].waveform);
        EXPECT_TRUE(std::equal(audio.begin(), audio.end(), call.waveformRow(0).begin()));
        // The model takes three rows, but a single window and mask fill row 0 alone; rows 1 and 2
        // have to be zero so that nothing else reaches the prediction.
        for (const std::int64_t row : {1, 2}) {
            EXPECT_EQ(std::count(call.waveformRow(row).begin(), call.waveformRow(row).end(), 0.0f),
                      windowSamples);
            EXPECT_EQ(std::count(call.maskRow(row).begin(), call.maskRow(row).end(), 0.0f),
                      frameCount);
        }
    }
    // Weights arrive as given: the 0.5 is neither rounded nor turned into a yes or no.
    EXPECT_THAT(calls[1].maskRow(0), ::testing::ElementsAreArray(ones(100, 300, 0.5f)));
}

TEST_F(EmbeddingExtractorTest, TheThresholdIsAMinimumMass) {
    auto embedder = extractor();
    const std::vector<float> audio(windowSamples, 0.0f);
    // Without masks there is nothing to embed, so the list is empty and the model stays idle.
    EXPECT_TRUE(embedder->getEmbeddings(audio, {}, 10.0f).empty());
    EXPECT_TRUE(log->calls().empty());

    auto nineAndAHalf = ones(0, 9);
    // Ten frames now carry weight but their sum is 9.5, which shows that the threshold compares
    // the mass and not the number of frames.
    nineAndAHalf[9] = 0.5f;
    embedder->getEmbeddings(audio, {nineAndAHalf}, 10.0f);
    EXPECT_TRUE(log->calls().empty());
    // A mass of exactly 10 passes, so the comparison includes the threshold itself.
    embedder->getEmbeddings(audio, {ones(0, 10)}, 10.0f);
    EXPECT_EQ(log->calls().size(), 1u);
    // A mask of no weight at all still runs at a threshold of 0, with a zero row.
    const auto none = embedder->getEmbeddings(audio, {ones(0, 0)}, 0.0f);
    const auto calls = log->calls();
    // One call came from the mask of mass 10 and one from the empty mask; at threshold 0 a mass of
    // 0 is enough.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::count(calls[1].mask.begin(), calls[1].mask.end(), 0.0f), 3 * frameCount);
    EXPECT_EQ(none[0], std::vector<float>(256, 0.0f));
}

TEST_F(EmbeddingExtractorTest, AShortClipAndItsMaskRepeatInStep) {
    auto embedder = extractor();
    std::vector<float> clip(48000);
    // A ramp makes neighbouring samples differ, so a loop that restarts at the wrong offset shows
    // up at once.
    std::iota(clip.begin(), clip.end(), 1.0f);
    setFrames(clip, 0, 0, 50, {.powersetClass = 1, .voice = 4});
    std::vector<float> mask(frameCount);
    // Frame f weighs f + 1, which lets the model's mask row tell where each value came from.
    std::iota(mask.begin(), mask.end(), 1.0f);

    embedder->getEmbeddings(clip, {mask}, 10.0f);

    const auto call = log->calls().at(0);
    const auto row = call.waveformRow(0);
    // The 48000 samples go into a row of 160000 three times, with 16000 of a fourth pass; sample
    // 48000 of the row is clip[0] again.
    for (std::size_t i = 0; i < row.size(); ++i) {
        ASSERT_EQ(row[i], clip[i % clip.size()]) << i;
    }
    // 177 of the 589 frames hold real audio; they repeat over the row.
    const auto maskRow = call.maskRow(0);
    // 589 * 48000 / 160000 is 176.7, which becomes 177 frames. Frame 177 of the row holds 1 again,
    // and the last one, 588, holds 588 % 177 + 1 = 58.
    for (std::size_t f = 0; f < maskRow.size(); ++f) {
        ASSERT_EQ(maskRow[f], static_cast<float>(f % 177 + 1)) << f;
    }

    // A clip too short to cover a frame keeps no mask frame at all.
    log = std::make_shared<EmbeddingLog>();
    // Built after the log was replaced, so its first call is at index 0.
    auto tiny = extractor();
    // 100 samples cover about 0.37 of a frame, which becomes 0. The mask as passed in weighs far
    // more than 10, so the model still runs, with an empty mask and a zero embedding as the
    // result.
    const auto embeddings = tiny->getEmbeddings(std::vector<float>(100, 0.5f), {mask}, 10.0f);
    const auto tinyCall = log->calls().at(0);
    EXPECT_EQ(std::count(tinyCall.mask.begin(), tinyCall.mask.end(), 0.0f), 3 * frameCount);
    EXPECT_EQ(embeddings[0], std::vector<float>(256, 0.0f));
}

TEST_F(EmbeddingExtractorTest, LongClipsRunOnThroughTheRowsUnpadded) {
    auto embedder = extractor();
    std::vector<float> clip(200000);
    // Starting at 1 keeps zeros out of the clip, so the counts of zeros below measure padding and
    // nothing else.
    std::iota(clip.begin(), clip.end(), 1.0f);
    const auto mask = ones(0, frameCount);

    embedder->getEmbeddings(clip, {mask}, 10.0f);
    // Exactly one window is the border case: it needs no looping and leaves nothing over for row
    // 1.
    embedder->getEmbeddings(std::span(clip).first(windowSamples), {mask}, 10.0f);

    for (const auto& call : log->calls()) {
        EXPECT_TRUE(
            std::equal(call.waveformRow(0).begin(), call.waveformRow(0).end(), clip.begin()));
        EXPECT_THAT(call.maskRow(0), ::testing::ElementsAreArray(mask));
    }
    const auto first = log->calls().at(0);
    // The 40000 samples beyond the window carry on at the start of row 1 instead of being cut off.
    EXPECT_TRUE(std::equal(clip.begin() + windowSamples, clip.end(), first.waveformRow(1).begin()));
    // Three rows of 160000 make 480000 values; 200000 hold audio, so 280000 stay zero.
    EXPECT_EQ(std::count(first.waveform.begin() + 200000, first.waveform.end(), 0.0f), 280000);
    const auto second = log->calls().at(1);
    EXPECT_EQ(std::count(second.waveform.begin() + windowSamples, second.waveform.end(), 0.0f),
              2 * windowSamples);
}

TEST_F(EmbeddingExtractorTest, HalfPrecisionAndWiderRowsAreReadFromRowZero) {
    std::vector<float> audio(windowSamples, 0.0f);
    setFrames(audio, 0, 0, 20, {.powersetClass = 1, .voice = 7});
    // A float16 output has to be converted, and a row of 300 values has to give the same vector as
    // a row of the usual length. The expected factor 20 is exact in half precision, so equality
    // holds without a tolerance.
    for (const auto& options : {EmbeddingOptions{.embeddingType = MLMultiArrayDataType::float16},
                                EmbeddingOptions{.rowLength = 300}}) {
        auto embedder = extractor(options);
        EXPECT_EQ(embedder->getEmbeddings(audio, {ones(0, 20)}, 10.0f)[0],
                  scaled(voiceVector(7), 20));
    }
}

TEST_F(EmbeddingExtractorTest, OutputsOutsideTheContractAndOddMasksFail) {
    const std::vector<float> audio(windowSamples, 0.0f);
    const std::string prefix =
        "Processing failed: Embedding model output embedding has the unsupported shape ";
    struct Case {
        const char* name;
        EmbeddingOptions options;
        DiarizerError::Case errorCase;
        std::string message;
    };
    // The accepted form is a matrix with at least one row and at least 256 values in a row. [3, 1,
    // 256] and [768] hold as many values as [3, 256] and are refused all the same, so the rank
    // matters and not just the count.
    const std::vector<Case> cases = {
        {"no embedding",
         {.embedding = false},
         DiarizerError::Case::embeddingExtractionFailed,
         "Failed to extract speaker embedding from audio."},
        {"rows of 255 values",
         {.rowLength = 255},
         DiarizerError::Case::processingFailed,
         prefix + "[3, 255]"},
        {"another rank",
         {.shape = MLShape{3, 1, 256}},
         DiarizerError::Case::processingFailed,
         prefix + "[3, 1, 256]"},
        {"a flat output",
         {.shape = MLShape{768}},
         DiarizerError::Case::processingFailed,
         prefix + "[768]"},
        {"no rows",
         {.shape = MLShape{0, 256}},
         DiarizerError::Case::processingFailed,
         prefix + "[0, 256]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto embedder = extractor(c.options);
        const auto error = extractionFailure(*embedder, audio, {ones(0, 20)});
        EXPECT_EQ(error.errorCase(), c.errorCase);
        EXPECT_EQ(std::string(error.what()), c.message);
    }

    // The cases above ran on the same log, so the check below compares with this count and not
    // with 0.
    const auto callsBefore = log->calls().size();
    auto embedder = extractor();
    // Mask 0 is well formed and heavy enough to run. An unchanged call count therefore means that
    // the lengths of all masks are compared before the first prediction.
    const auto uneven =
        extractionFailure(*embedder, audio, {ones(0, 20), std::vector<float>(588, 1.0f)});
    EXPECT_EQ(std::string(uneven.what()),
              "Processing failed: Mask 1 holds 588 frames, not the 589 of the first mask");
    EXPECT_EQ(log->calls().size(), callsBefore);

    // A prediction that fails ends the call: no partial list.
    auto failing = extractor({.throwsAt = [](int call) { return call == 1; }});
    // Both masks pass the threshold. The model's own error type comes through, not wrapped in a
    // DiarizerError.
    EXPECT_THROW(failing->getEmbeddings(audio, {ones(0, 20), ones(0, 30)}, 10.0f),
                 platform::ml::MLModelError);
}

// The offline embedding stage over scripted FBank, Embedding and PldaRho models: fed through a
// stream while segmentation runs, batched, reusing embeddings, placing odd chunks, reading
// every variant of the contract, refusing what breaks it; the PLDA transform on its own; and
// embeddings of spans.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Concurrency/AsyncStream.h"
#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Extraction/OfflineEmbeddingExtractor.h"
#include "Sonavex/Diarizer/Offline/Segmentation/OfflineSegmentationProcessor.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScriptedDiarizerModels.h"
#include "TestSupport/ScriptedOfflineDiarizerModels.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::concurrency::AsyncStream;
using platform::ml::MLMultiArrayDataType;
using sonavex::ArrayAudioSampleSource;
using sonavex::OfflineDiarizationError;
using sonavex::OfflineDiarizerConfig;
using sonavex::OfflineEmbeddingExtractor;
using sonavex::PLDATransform;
using sonavex::SegmentationChunk;
using sonavex::SegmentationOutput;
using sonavex::TimedEmbedding;
using testsupport::diarizer::setFrames;
using namespace testsupport::offline;

namespace {

// Windows follow one another without overlap, so that each can be scripted whole.
constexpr std::int64_t step = windowSamples;

// Six windows over a minute, each scripted alike: local speaker 0 with voice 1 in frames
// 0...299, overlapped by speaker 1 with voice 2 in 250...299, who goes on alone to the end.
std::vector<float> recording() {
    // The buffer starts as silence and setFrames writes a pattern that the scripted models read
    // back: a frame range of one window, then a powerset class and a voice. The voice is the index
    // in the embedding at which the scripted model counts the weighted frames, so an expected
    // embedding value is simply a number of frames.
    std::vector<float> audio(6 * step, 0.0f);
    for (std::int64_t w = 0; w < 6; ++w) {
        setFrames(audio, w * step, 0, 250, {1, 1});
        // Class 4 is speakers 0 and 1 together. Its 50 frames carry voice 2, so a mask of speaker
        // 0 that takes in the overlap shows 50 at index 2 of the embedding.
        setFrames(audio, w * step, 250, 300, {4, 2});
        setFrames(audio, w * step, 300, segmentationFrames, {2, 2});
    }
    return audio;
}

// A step ratio of 1.0 moves each window by its full length, so window w starts at 10 × w seconds.
// The expected times below and the six-window layout of the recording both rest on this.
OfflineDiarizerConfig adjacentWindows() {
    OfflineDiarizerConfig config;
    config.segmentation.stepRatio = 1.0;
    return config;
}

// GoogleTest builds a new fixture for each test, so the counter, the model log, the captured lines
// and any change to config start afresh. Within one test they are shared by all the models loaded,
// which is why some tests note the log's size before a second run.
class OfflineEmbeddingExtractorTest : public ::testing::Test {
  protected:
    struct Models {
        std::shared_ptr<platform::ml::MLModel> segmentation;
        std::shared_ptr<platform::ml::MLModel> fbank;
        std::shared_ptr<platform::ml::MLModel> embedding;
        std::shared_ptr<platform::ml::MLModel> plda;
    };

    // Builds the four scripted models from one set of options and points them all at the fixture's
    // log. The options are taken by value because the log is written into them here.
    Models load(OfflineModelOptions options = {}) {
        options.log = log;
        const auto name = [&](const char* model) {
            return std::string(model) + "-" + std::to_string(loads);
        };
        // The name lambda captures the fixture and so sees the raised counter: the first load gets
        // names ending in -1, the next in -2. Without this a second load in one test would reuse
        // the names of the first in the same folder.
        ++loads;
        const auto& folderPath = folder.path();
        return {testsupport::parakeet::loadProgrammaticModel(
                    folderPath, name("segmentation"), scriptedOfflineSegmentationModel(options)),
                testsupport::parakeet::loadProgrammaticModel(folderPath, name("fbank"),
                                                             scriptedFbankModel(options)),
                testsupport::parakeet::loadProgrammaticModel(
                    folderPath, name("embedding"), scriptedOfflineEmbeddingModel(options)),
                testsupport::parakeet::loadProgrammaticModel(folderPath, name("plda"),
                                                             scriptedPldaRhoModel(options))};
    }

    // Reads config at the moment of the call, so a test must change config before it builds the
    // extractor. The segment helper reads the same config, which keeps the window step equal in
    // both stages.
    OfflineEmbeddingExtractor extractor(const Models& models) const {
        return OfflineEmbeddingExtractor(models.fbank, models.embedding,
                                         PLDATransform(models.plda, scriptedPsi()), config);
    }

    SegmentationOutput segment(const Models& models, const std::vector<float>& audio) const {
        return sonavex::OfflineSegmentationProcessor().process(ArrayAudioSampleSource(audio),
                                                               *models.segmentation, config);
    }

    // Runs the whole path on freshly loaded models: the segmentation is finished first and its
    // output is then handed over at once, without a stream. Each call adds its own warm-ups and
    // batches to the shared log.
    std::vector<TimedEmbedding> extract(OfflineModelOptions options = {}) {
        const auto models = load(std::move(options));
        const auto audio = recording();
        return extractor(models).extractEmbeddings(audio, segment(models, audio));
    }

    // Runs the body, expects it to throw an OfflineDiarizationError of the given case and returns
    // its detail for an exact comparison. A wrong case is a non-fatal failure, so the detail is
    // still compared and both mismatches are reported.
    template <typename Body>
    std::string failureDetail(Body body, OfflineDiarizationError::Case expected =
                                             OfflineDiarizationError::Case::processingFailed) {
        const auto error = testsupport::failureOf<OfflineDiarizationError>(body);
        EXPECT_EQ(error.errorCase(), expected) << error.what();
        return error.detail();
    }

    // Looks for the text anywhere inside a line of the OfflineEmbedding category, so callers can
    // leave out the parts of a line that they don't pin down.
    bool logged(const std::string& text) const {
        const auto lines = capture.messages("OfflineEmbedding");
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    testsupport::TemporaryDirectory folder;
    int loads = 0;
    const std::shared_ptr<OfflineModelLog> log = std::make_shared<OfflineModelLog>();
    OfflineDiarizerConfig config = adjacentWindows();
    platform::log::ScopedLogCapture capture;
};

// Row i holds i + 1 at column i modulo length and zeros elsewhere, so a result tells which row it
// came from. The modulo keeps the column in range when there are more rows than columns.
std::vector<std::vector<float>> unitRows(std::size_t count, std::size_t length = 256) {
    std::vector<std::vector<float>> rows(count, std::vector<float>(length, 0.0f));
    for (std::size_t i = 0; i < count; ++i) {
        rows[i][i % length] = static_cast<float>(i + 1);
    }
    return rows;
}

}  // namespace

TEST_F(OfflineEmbeddingExtractorTest, AStreamFedWhileSegmentingGivesTheRecordsOfTheFinishedOutput) {
    const auto models = load();
    const auto audio = recording();
    const ArrayAudioSampleSource source(audio);
    const auto stage = extractor(models);
    auto [stream, continuation] = AsyncStream<SegmentationChunk>::makeStream();

    // The task holds stage and source by reference and a copy of the stream. Both must outlive it,
    // and extraction.value() below waits for the result while they are still in scope.
    platform::concurrency::Task<std::vector<TimedEmbedding>> extraction(
        [&stage, &source, stream = stream] { return stage.extractEmbeddings(source, stream); });
    const auto segmentation = sonavex::OfflineSegmentationProcessor().process(
        source, *models.segmentation, config, [&](const SegmentationChunk& chunk) {
            continuation.yield(chunk);
            return sonavex::SegmentationChunkContinuation::proceed;
        });
    // Ends the stream. Until then the extraction can't know that no further chunk will come, and
    // value() would go on waiting.
    continuation.finish();
    const auto streamed = extraction.value();

    EXPECT_EQ(streamed, stage.extractEmbeddings(audio, segmentation));
    // Six windows with two speakers each. The third local speaker has an empty mask in every
    // window and gets no record.
    ASSERT_EQ(streamed.size(), 12u);
    const double frame = 10.0 / 589;
    for (std::size_t i = 0; i < streamed.size(); ++i) {
        const auto& record = streamed[i];
        // Records come in order of window and then of local speaker, so record 7 is speaker 1 of
        // window 3.
        const auto window = static_cast<std::int64_t>(i / 2);
        const bool first = i % 2 == 0;
        EXPECT_EQ(record.chunkIndex, window);
        EXPECT_EQ(record.speakerIndex, first ? 0 : 1);
        // Overlapped frames are left out of both masks.
        EXPECT_EQ(record.startFrame, first ? 0 : 300);
        EXPECT_EQ(record.endFrame, first ? 249 : 588);
        // Times are the window's start plus frames of 10 ÷ 589 s. The end frame is inclusive,
        // hence the + 1: record 3 runs from 10 + 300 × 10 ÷ 589, about 15.09 s, to 10 + 589 × 10 ÷
        // 589 = 20 s.
        EXPECT_DOUBLE_EQ(record.startTime, 10.0 * static_cast<double>(window) +
                                               frame * static_cast<double>(record.startFrame));
        EXPECT_DOUBLE_EQ(record.endTime, 10.0 * static_cast<double>(window) +
                                             frame * static_cast<double>(record.endFrame + 1));
        ASSERT_EQ(record.embedding256.size(), 256u);
        // Speaker 0 keeps frames 0 to 249, which are 250 frames of voice 1. Speaker 1 keeps 300 to
        // 588, which are 289 frames of voice 2.
        EXPECT_EQ(record.embedding256[first ? 1 : 2], first ? 250.0f : 289.0f);
        ASSERT_EQ(record.rho128.size(), 128u);
        // The scripted PLDA model passes these values through at the same index, so each rho can
        // be matched to the embedding it was made from.
        EXPECT_EQ(record.rho128[first ? 1 : 2], first ? 250.0 : 289.0);
        EXPECT_EQ(record.frameWeights.size(), 589u);
    }
    // The mean is (250 + 289) ÷ 2 = 269.5, taken over the twelve masks that were used. The six
    // empty ones are the third speaker's, one for each window, and are counted apart.
    EXPECT_TRUE(
        logged("Embedding masks generated: 12 (meanActiveFrames=269.50, fallbackMasks=0, "
               "emptyMasks=6)"));
    EXPECT_TRUE(
        logged("Offline embedding configured with FBANK input audio[1\u00d71\u00d7160000] "
               "\u2192 fbank_features; embedding consumes fbank_features + "
               "weights[1\u00d7589] (frames=589), maxBatch=32, output=embedding"));
}

TEST_F(OfflineEmbeddingExtractorTest, BatchesOfTheConfiguredSizeAndReuseWithinABatch) {
    // Five divides neither the six windows nor the twelve embeddings, so both stages have to send
    // a smaller last batch.
    config.embedding.batchSize = 5;
    const auto batched = extract();
    ASSERT_EQ(batched.size(), 12u);
    // The warm-up, then windows in fives; each PLDA call warms up before its batch.
    EXPECT_EQ(log->fbankBatches(), (std::vector<std::int64_t>{1, 5, 1}));
    EXPECT_EQ(log->pldaBatches(), (std::vector<std::int64_t>{1, 5, 1, 5, 1, 2}));
    // The summary counts two FBank batches and three PLDA batches, as the warm-ups in the log
    // above are left out of it.
    EXPECT_TRUE(logged("batches(fbank=2, plda=3)"));

    // Back to 32, so that all six windows fit into one batch and later masks can find the first
    // window's embeddings there.
    config.embedding.batchSize = 32;
    config.embedding.skipStrategy =
        OfflineDiarizerConfig::EmbeddingSkipStrategy::maskSimilarity(0.99f);
    // The log already holds the weights of the first extract, so only the growth from here on
    // belongs to the second.
    const auto embeddingsBefore = log->embeddingWeights().size();
    const auto reused = extract();
    // The windows are scripted alike, so a reused embedding must equal a computed one and the
    // records may not differ from the run without reuse.
    EXPECT_EQ(reused, batched);
    // The warm-up and the first window's two speakers; every later window reuses them.
    EXPECT_EQ(log->embeddingWeights().size() - embeddingsBefore, 3u);
    // Twelve masks less the two computed for the first window leave ten reused.
    EXPECT_TRUE(logged(", skipped=10/12"));
}

TEST_F(OfflineEmbeddingExtractorTest, ShortCleanMasksFallBackToTheFullMask) {
    // The clean masks last 250 × 10 ÷ 589 = 4.24 s and 289 × 10 ÷ 589 = 4.91 s. Both are below 5
    // s, so all twelve masks fall back to the ones with the overlap.
    config.embedding.minSegmentDurationSeconds = 5.0;
    const auto fallback = extract();
    ASSERT_EQ(fallback.size(), 12u);
    EXPECT_EQ(fallback[0].endFrame, 299);
    // These are the 50 overlapped frames of voice 2, now part of speaker 0's mask.
    EXPECT_EQ(fallback[0].embedding256[2], 50.0f);
    EXPECT_EQ(fallback[1].startFrame, 250);
    EXPECT_TRUE(logged("fallbackMasks=12"));

    // Resets the five-second minimum, so that the overlap in the next run comes from
    // excludeOverlap alone and not from the fallback.
    config = adjacentWindows();
    config.embedding.excludeOverlap = false;
    const auto withOverlap = extract();
    EXPECT_EQ(withOverlap[0].endFrame, 299);
    EXPECT_EQ(withOverlap[1].startFrame, 250);
}

TEST_F(OfflineEmbeddingExtractorTest, OddChunksArePlacedOrSkipped) {
    const auto models = load();
    const auto stage = extractor(models);
    const auto audio = recording();
    const ArrayAudioSampleSource source(audio);
    // 100 frames of speaker 0 throughout: resampled to the 589 frames of the weights input.
    sonavex::FrameMatrix weights(100, 3);
    for (std::int64_t f = 0; f < 100; ++f) {
        weights.values[static_cast<std::size_t>(f * 3)] = 1;
    }
    auto [stream, continuation] = AsyncStream<SegmentationChunk>::makeStream();
    // The chunks are yielded before anything reads the stream, so it has to hold them until
    // extractEmbeddings runs. This first one has no frames of weights and gives no record.
    continuation.yield({0, 0.0, 0.1, {}, {}});
    // With neither a usable offset nor a frame duration, the chunk is placed by its index: 1 × 10
    // s. Its 100 frames are spread over the window's 10 s, which makes the record end at 20 s.
    continuation.yield({1, std::numeric_limits<double>::quiet_NaN(), 0.0, {}, weights});
    // An offset of 100 s lies past the end of the one-minute recording, so there is no audio to
    // embed and the chunk is skipped.
    continuation.yield({2, 100.0, 0.1, {}, weights});
    continuation.finish();

    const auto records = stage.extractEmbeddings(source, stream);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].chunkIndex, 1);
    EXPECT_DOUBLE_EQ(records[0].startTime, 10.0);
    EXPECT_DOUBLE_EQ(records[0].endTime, 20.0);
    // The record keeps the chunk's own 100 weights. Only the model's input is stretched to 589.
    EXPECT_EQ(records[0].frameWeights.size(), 100u);
    EXPECT_EQ(log->embeddingWeights().back(), std::vector<float>(589, 1.0f));

    // A stream that ends without a chunk is not an error: the result is empty and a line is
    // logged.
    auto [empty, finished] = AsyncStream<SegmentationChunk>::makeStream();
    finished.finish();
    EXPECT_TRUE(stage.extractEmbeddings(source, empty).empty());
    EXPECT_TRUE(logged("Embedding extractor produced no valid speaker masks"));
}

TEST_F(OfflineEmbeddingExtractorTest, EveryFormOfTheContractGivesTheSameRecords) {
    const auto reference = extract();
    // Each variant changes one property of one model and must give exactly the records of the
    // default models. The float16 variants can be compared without a tolerance because counts such
    // as 250 and 289 are exact in that type.
    for (const auto& options : {
             OfflineModelOptions{.fbank = {.audioConstraint = AudioConstraint::enumerated}},
             OfflineModelOptions{.fbank = {.audioConstraint = AudioConstraint::range}},
             OfflineModelOptions{.fbank = {.paddedStrides = true}},
             OfflineModelOptions{.embedding = {.embeddingType = MLMultiArrayDataType::float16}},
             OfflineModelOptions{.plda = {.rhoType = MLMultiArrayDataType::float16}},
         }) {
        EXPECT_EQ(extract(options), reference);
    }
}

TEST_F(OfflineEmbeddingExtractorTest, ModelsAndOutputsThatBreakTheContractAreRefused) {
    // Only loads the models and constructs the extractor. The missing outputs are thus refused up
    // front, before any audio is processed.
    const auto refused = [&](OfflineModelOptions options) {
        return failureDetail([&] { extractor(load(std::move(options))); });
    };
    EXPECT_EQ(refused({.fbank = {.features = false}}),
              "FBANK model missing `fbank_features` multiarray output");
    EXPECT_EQ(refused({.embedding = {.embedding = false}}),
              "Embedding model missing `embedding` multiarray output");
    EXPECT_TRUE(logged("Embedding model missing `embedding` multiarray output"));

    // The six windows go out as one batch and the model adds one output too many, hence 7 for 6.
    EXPECT_EQ(failureDetail([&] { extract({.fbank = {.extraBatchOutputs = 1}}); }),
              "FBANK batch produced 7 outputs for 6 inputs");
    EXPECT_EQ(failureDetail([&] { extract({.plda = {.rho = false}}); }),
              "PldaRho model did not produce rho output");
    // Twelve embeddings of 64 values make 768, where 12 × 128 = 1536 are needed.
    EXPECT_EQ(failureDetail([&] { extract({.plda = {.rowSize = 64}}); }),
              "Model output rho holds 768 values; 1536 expected");
    // A wrong embedding length counts as an invalid configuration, unlike the other failures here,
    // which are failed processing.
    EXPECT_EQ(failureDetail([&] { extract({.embedding = {.size = 100}}); },
                            OfflineDiarizationError::Case::invalidConfiguration),
              "Expected 256-dim embeddings, got 100");
}

TEST_F(OfflineEmbeddingExtractorTest, CancellationEndsTheRun) {
    const auto models = load();
    const auto stage = extractor(models);
    const ArrayAudioSampleSource source(recording());
    auto [stream, continuation] = AsyncStream<SegmentationChunk>::makeStream();
    std::stop_source stop;
    const platform::concurrency::CancellationScope scope(stop.get_token());
    // The stop is requested before the call, and the stream is neither fed nor finished. The call
    // can therefore end only by noticing the cancellation.
    stop.request_stop();
    EXPECT_THROW(stage.extractEmbeddings(source, stream), platform::concurrency::CancellationError);
}

TEST_F(OfflineEmbeddingExtractorTest, SpansAreRepeatedToAWindowAndEmptyOnesRefused) {
    const auto models = load();
    const auto stage = extractor(models);
    const auto audio = recording();
    const ArrayAudioSampleSource source(audio);

    // Frames 0...49 of window 0 hold voice 1 and carry on with the pattern when repeated.
    const auto embedding = stage.embedSpan(source, 0.0, 50 * 270 / 16000.0);
    ASSERT_EQ(embedding.size(), 256u);
    EXPECT_GT(embedding[1], 0.0f);
    EXPECT_EQ(log->embeddingWeights().back(), std::vector<float>(589, 1.0f));

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The message puts an s after each number, so a NaN start reads as nans.
    EXPECT_EQ(failureDetail([&] { stage.embedSpan(source, nan, 1.0); }),
              "embedSpan: empty span [nans, 1.0s)");
    // The span is well formed but begins after the recording's 60 s, which leaves it as empty as
    // the reversed one below.
    EXPECT_EQ(failureDetail([&] { stage.embedSpan(source, 100.0, 101.0); }),
              "embedSpan: empty span [100.0s, 101.0s)");
    EXPECT_EQ(failureDetail([&] { stage.embedSpan(source, 2.0, 1.0); }),
              "embedSpan: empty span [2.0s, 1.0s)");

    // The last repetition is cut off: seven samples from three are two full rounds and one sample
    // more.
    EXPECT_EQ(OfflineEmbeddingExtractor::tiledWindow(std::vector<float>{1, 2, 3}, 7),
              (std::vector<float>{1, 2, 3, 1, 2, 3, 1}));
    // With nothing to repeat, the window is filled with zeros.
    EXPECT_EQ(OfflineEmbeddingExtractor::tiledWindow({}, 2), (std::vector<float>{0, 0}));
}

TEST_F(OfflineEmbeddingExtractorTest, ThePLDATransformBatchesByThirtyTwoAfterAWarmUp) {
    const auto plda = PLDATransform(load().plda, scriptedPsi());
    // An empty input returns before the warm-up, so the model isn't called at all.
    EXPECT_TRUE(plda.transform(std::vector<std::vector<float>>{}).empty());
    EXPECT_TRUE(log->pldaBatches().empty());

    // One row more than a batch holds. The batches are the warm-up, 32 rows and the one left over,
    // whose value 33 in the last row shows that it is placed after the first 32.
    const auto rows = plda.transform(unitRows(33));
    ASSERT_EQ(rows.size(), 33u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][i % 128], i < 128 ? static_cast<double>(i + 1) : 0.0);
    }
    EXPECT_EQ(log->pldaBatches(), (std::vector<std::int64_t>{1, 32, 1}));

    auto mixed = unitRows(3);
    // Only the middle row is short, so checking just the first row's length would not be enough.
    mixed[1].pop_back();
    EXPECT_EQ(failureDetail([&] { plda.transform(mixed); },
                            OfflineDiarizationError::Case::invalidConfiguration),
              "Expected 256-dim embeddings, got 255");
    EXPECT_EQ(failureDetail([&] { plda.transform(std::vector<float>(10, 1.0f)); },
                            OfflineDiarizationError::Case::invalidConfiguration),
              "Expected 256-dim embedding, got 10");
    // Still the three batches of the 33 rows: both refusals come before a warm-up or prediction.
    EXPECT_EQ(log->pldaBatches().size(), 3u);

    std::vector<double> a(128, 0.0);
    a[3] = 2;
    std::vector<double> b(128, 0.0);
    b[3] = 5;
    // The score is normalised by length. The vectors share a single axis, so 2 × 5 is divided by
    // the lengths 2 and 5 and gives 1.
    EXPECT_DOUBLE_EQ(plda.score(a, b), 1.0);
    // A zero vector has no direction. It scores 0 and doesn't turn into a NaN from a division by
    // zero.
    EXPECT_EQ(plda.score(a, std::vector<double>(128, 0.0)), 0.0);
    // Two equal vectors would score 1, but 127 values are one too few, and a wrong length scores 0
    // without throwing.
    EXPECT_EQ(plda.score(std::vector<double>(127, 1.0), std::vector<double>(127, 1.0)), 0.0);
    EXPECT_EQ(plda.phiParameters(), scriptedPsi());
}

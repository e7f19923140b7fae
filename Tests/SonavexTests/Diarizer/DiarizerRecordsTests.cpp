// The diarizers' records: settings, turns, stage timings and their coding, and the error texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Sonavex/Diarizer/Core/DiarizerConfig.h"
#include "Sonavex/Diarizer/DiarizerTypes.h"
#include "Sonavex/Diarizer/DiarizerTypesCoding.h"
#include "Sonavex/Shared/DiarizerError.h"

using platform::json::OrderedValue;
using platform::json::Value;
using sonavex::ChunkEmbedding;
using sonavex::DiarizerError;
using sonavex::PipelineTimings;
using sonavex::TimedSpeakerSegment;

// Pins the default settings, then checks that each newly built turn gets an id of its own while a
// copy shares the id of its source.
TEST(DiarizerRecordsTest, DefaultsAndFreshTurnIdentities) {
    const sonavex::DiarizerConfig config;
    EXPECT_EQ(config.clusteringThreshold, 0.7f);
    EXPECT_EQ(config.minSpeechDuration, 1.0f);
    EXPECT_EQ(config.minEmbeddingUpdateDuration, 2.0f);
    EXPECT_EQ(config.minSilenceGap, 0.5f);
    EXPECT_EQ(config.numClusters, -1);
    EXPECT_EQ(config.minActiveFramesCount, 10.0f);
    EXPECT_FALSE(config.debugMode);
    EXPECT_EQ(config.chunkDuration, 10.0f);
    EXPECT_EQ(config.chunkOverlap, 0.0f);

    const TimedSpeakerSegment first("1", {0.5f}, 1.25f, 3.5f, 0.9f);
    // Built from the same arguments as the first, so only the generated id can tell the two apart.
    const TimedSpeakerSegment second("1", {0.5f}, 1.25f, 3.5f, 0.9f);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(TimedSpeakerSegment(first).id, first.id);
    EXPECT_EQ(first.durationSeconds(), 2.25f);
    // The duration is a single-precision difference.
    EXPECT_EQ(TimedSpeakerSegment("1", {}, 0.1f, 0.3f, 0).durationSeconds(), 0.3f - 0.1f);
}

TEST(DiarizerRecordsTest, TimingsTotalTheirStagesAndNameTheSlowest) {
    // The arguments follow the order of the pipeline's stages. Inference covers segmentation,
    // embedding extraction and clustering, 3 + 4 + 5 = 12, and the whole is 1 + 2 + ... + 6 = 21.
    const PipelineTimings timings(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(timings.totalInferenceSeconds(), 12);
    EXPECT_EQ(timings.totalProcessingSeconds(), 21);
    EXPECT_EQ(timings.bottleneckStage(), "Post Processing");
    const auto percentages = timings.stagePercentages();
    ASSERT_EQ(percentages.size(), 6u);
    EXPECT_EQ(percentages.at("Segmentation"), 3.0 / 21 * 100);
    EXPECT_EQ(percentages.at("Model Compilation"), 1.0 / 21 * 100);

    // The percentages flag says whether stagePercentages() should have entries at all.
    struct Case {
        PipelineTimings timings;
        const char* bottleneck;
        bool percentages;
    };
    const double nan = std::nan("");
    // In a tie the earlier stage wins: 2 and 2 give Segmentation. A total that is zero, negative
    // or NaN gives no percentages. With -1 and -2 in front, the first zero is the largest. A NaN
    // in the first stage is not displaced by the 1 after it, as comparisons with NaN are false.
    const Case cases[] = {
        {{}, "Model Compilation", false},
        {{0, 0, 2, 2, 1, 0}, "Segmentation", true},
        {{0, 3, 0, 0, 0, 3}, "Audio Loading", true},
        {{-1, -2, 0, 0, 0, 0}, "Segmentation", false},
        {{nan, 1, 0, 0, 0, 0}, "Model Compilation", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.timings.bottleneckStage(), c.bottleneck);
        EXPECT_EQ(c.timings.stagePercentages().empty(), !c.percentages);
    }
}

TEST(DiarizerRecordsTest, TimingsAndChunkEmbeddingsCodeWithEveryKeyInOrder) {
    const PipelineTimings timings(0.5, 1, 1.5, 2, 2.5, 3);
    // The ordered kind of value keeps keys as they were inserted, so the dump can be compared as
    // text. The totals are written as well: 1.5 + 2 + 2.5 = 6 and, with the other three stages,
    // 10.5.
    const OrderedValue codedTimings = timings;
    EXPECT_EQ(codedTimings.dump(), R"({"modelCompilationSeconds":0.5,"audioLoadingSeconds":1.0,)"
                                   R"("segmentationSeconds":1.5,"embeddingExtractionSeconds":2.0,)"
                                   R"("speakerClusteringSeconds":2.5,"postProcessingSeconds":3.0,)"
                                   R"("totalInferenceSeconds":6.0,"totalProcessingSeconds":10.5})");

    // Totals are taken as stored, not recomputed.
    Value disagreeing = Value::parse(codedTimings.dump());
    disagreeing["totalInferenceSeconds"] = 99;
    disagreeing["totalProcessingSeconds"] = -1;
    const auto decoded = disagreeing.get<PipelineTimings>();
    EXPECT_EQ(decoded.totalInferenceSeconds(), 99);
    EXPECT_EQ(decoded.totalProcessingSeconds(), -1);
    EXPECT_EQ(decoded.postProcessingSeconds(), 3);

    // The values under embedding256 are single precision: 0.1f must be written as 0.1, not as its
    // widened form 0.10000000149011612. Two values in each list are enough, since the coding does
    // not insist on a length.
    const ChunkEmbedding embedding{"S1", 4, 2, 10.25, 20.5, {0.1f, -2.0f}, {0.125, 3.0}};
    const OrderedValue codedEmbedding = embedding;
    EXPECT_EQ(codedEmbedding.dump(),
              R"({"speakerId":"S1","chunkIndex":4,"speakerIndex":2,"startTimeSeconds":10.25,)"
              R"("endTimeSeconds":20.5,"embedding256":[0.1,-2.0],"rho128":[0.125,3.0]})");
    const auto back = Value::parse(codedEmbedding.dump()).get<ChunkEmbedding>();
    EXPECT_EQ(back.speakerId, "S1");
    EXPECT_EQ(back.chunkIndex, 4);
    EXPECT_EQ(back.speakerIndex, 2);
    EXPECT_EQ(back.startTimeSeconds, 10.25);
    EXPECT_EQ(back.endTimeSeconds, 20.5);
    EXPECT_EQ(back.embedding256, embedding.embedding256);
    EXPECT_EQ(back.rho128, embedding.rho128);

    // Every key is required, and of its kind.
    const Value timingsDocument = Value::parse(codedTimings.dump());
    // Walks the keys of the coded document itself, so a key added to the coding is checked here
    // without a change to the test.
    for (const auto& [key, unused] : timingsDocument.items()) {
        Value missing = timingsDocument;
        missing.erase(key);
        EXPECT_THROW(missing.get<PipelineTimings>(), platform::json::Error) << key;
        Value wrong = timingsDocument;
        // A string that looks like a number must not be converted.
        wrong[key] = "1";
        EXPECT_THROW(wrong.get<PipelineTimings>(), platform::json::Error) << key;
    }
    const Value embeddingDocument = Value::parse(codedEmbedding.dump());
    for (const auto& [key, unused] : embeddingDocument.items()) {
        Value missing = embeddingDocument;
        missing.erase(key);
        EXPECT_THROW(missing.get<ChunkEmbedding>(), platform::json::Error) << key;
        Value wrong = embeddingDocument;
        // A boolean fits none of the fields here, whereas the string used above would be valid for
        // speakerId.
        wrong[key] = true;
        EXPECT_THROW(wrong.get<ChunkEmbedding>(), platform::json::Error) << key;
    }
    // JSON has no way to write infinity, so coding must throw instead of producing a document that
    // cannot be read back.
    EXPECT_THROW(
        OrderedValue(PipelineTimings(std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 0)),
        platform::json::Error);
}

TEST(DiarizerRecordsTest, ErrorsDescribeThemselves) {
    // The texts are compared in full. An empty reason still leaves the colon and the space after
    // it.
    const std::pair<DiarizerError, const char*> cases[] = {
        {DiarizerError::notInitialized(),
         "Diarization system not initialized. Call initialize() first."},
        {DiarizerError::modelDownloadFailed(), "Failed to download required models."},
        {DiarizerError::modelCompilationFailed(), "Failed to compile CoreML models."},
        {DiarizerError::embeddingExtractionFailed(),
         "Failed to extract speaker embedding from audio."},
        {DiarizerError::invalidAudioData(), "Invalid audio data provided."},
        {DiarizerError::processingFailed("the reason"), "Processing failed: the reason"},
        {DiarizerError::processingFailed(""), "Processing failed: "},
        {DiarizerError::memoryAllocationFailed(), "Failed to allocate ANE-aligned memory."},
        {DiarizerError::invalidArrayBounds(), "Array bounds exceeded for zero-copy view."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(std::string(error.what()), text);
    }
    // detail() gives the bare reason, without the prefix that what() puts before it.
    EXPECT_EQ(DiarizerError::processingFailed("why").detail(), "why");
    EXPECT_EQ(DiarizerError::processingFailed("why").errorCase(),
              DiarizerError::Case::processingFailed);
}

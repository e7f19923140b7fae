// The offline pipeline's settings and records: validation in its order, the derived sample
// counts, the flat and speaker-count forms, VBx's counts and the error texts.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerConfig.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"
#include "TestSupport/NonFiniteValues.h"

using sonavex::OfflineDiarizationError;
using sonavex::OfflineDiarizerConfig;
using sonavex::VBxOutput;

namespace {

using testsupport::infinity;
using testsupport::notANumber;

// The error validate() throws, or none.
std::optional<OfflineDiarizationError> violation(const OfflineDiarizerConfig& config) {
    // Other exception types are not caught here; they leave the helper and fail the test instead
    // of passing for a valid configuration.
    try {
        config.validate();
    } catch (const OfflineDiarizationError& error) {
        return error;
    }
    return std::nullopt;
}

// One change to a fresh default configuration, with the case and message it must lead to. As the
// defaults pass validation, the error can come only from that change.
struct ValidationCase {
    const char* name;
    std::function<void(OfflineDiarizerConfig&)> change;
    OfflineDiarizationError::Case expectedCase;
    std::string message;
};

}  // namespace

TEST(OfflineDiarizerConfigTest, CommunityDefaultsPassAndDeriveWindowAndStep) {
    const auto config = OfflineDiarizerConfig::defaultConfig();
    EXPECT_NO_THROW(config.validate());
    // The step is a fifth of the window, so neighbouring windows share 128000 samples.
    EXPECT_EQ(config.samplesPerWindow(), 160000);
    EXPECT_EQ(config.samplesPerStep(), 32000);
    // These checks pin the defaults themselves. A changed default has to be changed here too, and
    // the flat form, which is compared with defaultConfig() further down, has to follow it.
    EXPECT_EQ(config.clustering.threshold, 0.6);
    EXPECT_EQ(config.clustering.warmStartFa, 0.07);
    EXPECT_EQ(config.clustering.warmStartFb, 0.8);
    EXPECT_TRUE(config.clustering.constrainedAssignment);
    EXPECT_EQ(config.vbx.maxIterations, 20);
    EXPECT_EQ(config.vbx.convergenceTolerance, 1e-4);
    EXPECT_EQ(config.postProcessing.minGapDurationSeconds, 0.1);
    EXPECT_FALSE(config.zeroVoteReembed.enabled);
    EXPECT_EQ(config.zeroVoteReembed.minDurationSeconds, 0.4);
    EXPECT_TRUE(config.embedding.skipStrategy.isNone());
    EXPECT_FALSE(config.exportSettings.embeddingsPath.has_value());

    OfflineDiarizerConfig oneSample;
    // A fifth of a one-sample window would be less than a sample, yet the step is still 1. A loop
    // that advances by samplesPerStep(), as the recordings of the manager tests do, would never
    // end with a step of 0.
    oneSample.segmentation.windowDurationSeconds = 1.0 / 16000;
    EXPECT_EQ(oneSample.samplesPerWindow(), 1);
    EXPECT_EQ(oneSample.samplesPerStep(), 1);
}

TEST(OfflineDiarizerConfigTest, ValidationNamesTheFirstViolationInItsOrder) {
    using Case = OfflineDiarizationError::Case;
    // Messages are compared whole, including how numbers are printed: 0.0 for a floating-point
    // zero, 0 for an integer, 1e-05 and 1e+16 for extreme values. The window limits are counted in
    // samples: 1e-5 seconds at 16000 per second is 0.16 of a sample, and 1e16 seconds is 1.6e20
    // samples, beyond the 9.2e18 that a signed 64-bit integer holds.
    const std::vector<ValidationCase> cases{
        {"threshold 0", [](auto& c) { c.clustering.threshold = 0; }, Case::invalidConfiguration,
         "clustering.threshold must be within (0, 2], got 0.0"},
        {"threshold 2.5", [](auto& c) { c.clustering.threshold = 2.5; }, Case::invalidConfiguration,
         "clustering.threshold must be within (0, 2], got 2.5"},
        {"threshold NaN", [](auto& c) { c.clustering.threshold = notANumber; },
         Case::invalidConfiguration, "clustering.threshold must be within (0, 2], got nan"},
        {"threshold before batch size",
         [](auto& c) {
             // Both settings are out of range, and the threshold must be the one reported. A batch
             // size checked first would show up as invalidBatchSize, so the error case gives the
             // order away as well as the text.
             c.clustering.threshold = 0;
             c.embedding.batchSize = 0;
         },
         Case::invalidConfiguration, "clustering.threshold must be within (0, 2], got 0.0"},
        {"Fb 0", [](auto& c) { c.clustering.warmStartFb = 0; }, Case::invalidConfiguration,
         "clustering warm-start Fa/Fb must be positive (Fa=0.07, Fb=0.0)"},
        {"window 0", [](auto& c) { c.segmentation.windowDurationSeconds = 0; },
         Case::invalidConfiguration,
         "segmentation.windowDurationSeconds must be positive, got 0.0"},
        {"sample rate 0", [](auto& c) { c.segmentation.sampleRate = 0; },
         Case::invalidConfiguration, "sampleRate must be positive"},
        {"step 0", [](auto& c) { c.segmentation.stepRatio = 0; }, Case::invalidConfiguration,
         "segmentation.stepRatio must be within (0, 1], got 0.0"},
        {"window under a sample", [](auto& c) { c.segmentation.windowDurationSeconds = 1e-5; },
         Case::invalidConfiguration,
         "segmentation.windowDurationSeconds must give a window of at least one sample that fits "
         "in 64 bits, got 1e-05"},
        {"infinite window", [](auto& c) { c.segmentation.windowDurationSeconds = infinity; },
         Case::invalidConfiguration,
         "segmentation.windowDurationSeconds must give a window of at least one sample that fits "
         "in 64 bits, got inf"},
        {"window past 64 bits", [](auto& c) { c.segmentation.windowDurationSeconds = 1e16; },
         Case::invalidConfiguration,
         "segmentation.windowDurationSeconds must give a window of at least one sample that fits "
         "in 64 bits, got 1e+16"},
        {"batch 0", [](auto& c) { c.embedding.batchSize = 0; }, Case::invalidBatchSize,
         "embeddingBatchSize must be > 0"},
        {"batch 33", [](auto& c) { c.embedding.batchSize = 33; }, Case::invalidBatchSize,
         "embeddingBatchSize must be <= 32 to fit PLDA batch limits"},
        {"iterations 0", [](auto& c) { c.vbx.maxIterations = 0; }, Case::invalidConfiguration,
         "maxVBxIterations must be > 0, got 0"},
        {"tolerance NaN", [](auto& c) { c.vbx.convergenceTolerance = notANumber; },
         Case::invalidConfiguration, "convergenceTolerance must be positive"},
        {"minimum segment", [](auto& c) { c.embedding.minSegmentDurationSeconds = -1; },
         Case::invalidConfiguration, "embedding.minSegmentDuration must be >= 0"},
        {"minimum gap", [](auto& c) { c.postProcessing.minGapDurationSeconds = -0.1; },
         Case::invalidConfiguration, "minGapDuration must be >= 0"},
        {"zero-vote duration", [](auto& c) { c.zeroVoteReembed.minDurationSeconds = -0.5; },
         Case::invalidConfiguration, "zeroVoteReembed.minDurationSeconds must be >= 0, got -0.5"},
        {"duration on", [](auto& c) { c.segmentation.minDurationOn = notANumber; },
         Case::invalidConfiguration, "segmentation.minDurationOn must be >= 0"},
        {"duration off", [](auto& c) { c.segmentation.minDurationOff = -1; },
         Case::invalidConfiguration, "segmentation.minDurationOff must be >= 0"},
        {"onset", [](auto& c) { c.segmentation.speechOnsetThreshold = 1.5f; },
         Case::invalidConfiguration, "speechOnsetThreshold must be within [0, 1], got 1.5"},
        {"offset above onset", [](auto& c) { c.segmentation.speechOffsetThreshold = 0.6f; },
         Case::invalidConfiguration,
         "speechOffsetThreshold must be within [0, speechOnsetThreshold], got 0.6"},
    };
    for (const auto& c : cases) {
        // Each case starts from new defaults, since a change left over from the case before could
        // be the first violation and hide the one under test.
        auto config = OfflineDiarizerConfig::defaultConfig();
        c.change(config);
        const auto error = violation(config);
        // This has to be an ASSERT, because the next lines dereference the optional.
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->errorCase(), c.expectedCase) << c.name;
        // The detail is the bare message; what() puts the prefix of the error case in front of it.
        EXPECT_EQ(error->detail(), c.message) << c.name;
    }

    // Values that lie exactly on a closed end of their range must pass: 2 in (0, 2], 1 in (0, 1],
    // a batch of 32. The offset of 0.5 passes while 0.6 was refused above, so the offset may reach
    // the default onset but not exceed it.
    const std::vector<std::function<void(OfflineDiarizerConfig&)>> boundaries{
        [](auto& c) { c.clustering.threshold = 2; },
        [](auto& c) { c.segmentation.stepRatio = 1; },
        [](auto& c) { c.embedding.batchSize = 32; },
        [](auto& c) { c.segmentation.speechOffsetThreshold = 0.5f; },
    };
    for (const auto& change : boundaries) {
        auto config = OfflineDiarizerConfig::defaultConfig();
        change(config);
        EXPECT_NO_THROW(config.validate());
    }
}

TEST(OfflineDiarizerConfigTest, FlatFormAndSpeakerCountsKeepEveryOtherSetting) {
    // With no field set, the flat form must equal the nested defaults. A default kept in both
    // places and changed in only one of them fails here.
    const auto flat = OfflineDiarizerConfig::flat({});
    EXPECT_EQ(flat, OfflineDiarizerConfig::defaultConfig());

    // Designated initializers must follow the order in which the fields are declared, so
    // reordering the fields of the flat form stops this call from compiling.
    auto config = OfflineDiarizerConfig::flat(
        {.clusteringThreshold = 0.8,
         .embeddingSkipStrategy =
             OfflineDiarizerConfig::EmbeddingSkipStrategy::maskSimilarity(0.9f),
         .maxVBxIterations = 5,
         .embeddingExportPath = "/tmp/out.json"});
    EXPECT_EQ(config.clustering.threshold, 0.8);
    EXPECT_EQ(config.embedding.skipStrategy.maskSimilarityThreshold, 0.9f);
    EXPECT_EQ(config.vbx.maxIterations, 5);
    EXPECT_EQ(config.exportSettings.embeddingsPath, "/tmp/out.json");
    // Assigning through the flat accessor changes the nested setting itself, so there are not two
    // values that could drift apart.
    config.clusteringThreshold() = 0.5;
    config.minGapDuration() = 0.3;
    EXPECT_EQ(config.clustering.threshold, 0.5);
    EXPECT_EQ(config.postProcessing.minGapDurationSeconds, 0.3);

    // Set away from its default of true, this shows that withSpeakers copies the configuration it
    // is called on and does not start again from the defaults.
    config.clustering.constrainedAssignment = false;
    const auto bounded = config.withSpeakers(2, 5);
    EXPECT_EQ(bounded.clustering.minSpeakers, 2);
    EXPECT_EQ(bounded.clustering.maxSpeakers, 5);
    EXPECT_FALSE(bounded.clustering.numSpeakers.has_value());
    EXPECT_FALSE(bounded.clustering.constrainedAssignment);
    // An exact count replaces the bounds. It is asked of the bounded copy on purpose, so that both
    // bounds have something to lose, while the threshold of 0.5 must survive two copies.
    const auto exact = bounded.withSpeakers(3);
    EXPECT_EQ(exact.clustering.numSpeakers, 3);
    EXPECT_FALSE(exact.clustering.minSpeakers.has_value());
    EXPECT_FALSE(exact.clustering.maxSpeakers.has_value());
    EXPECT_EQ(exact.clustering.threshold, 0.5);
}

TEST(OfflineDiarizerRecordsTest, VBxCountsActiveAndAssignedClusters) {
    VBxOutput output;
    output.numClusters = 4;
    // Without priors there is nothing to judge activity by, so the cluster count is returned as it
    // is.
    EXPECT_EQ(output.activeClusterCount(), 4);
    // Only 0.5 and 0.3 lie above the epsilon; 1e-7 counts as inactive, like 0. With gamma still
    // empty, the assigned count falls back to the same number.
    output.pi = {0.5, 1e-7, 0.3, 0};
    EXPECT_EQ(output.activeClusterCount(), 2);
    EXPECT_EQ(output.assignedClusterCount(), 2);

    // The assigned count is the number of different clusters that win a row. The winners here are
    // 1, 0 and 1, hence 2.
    output.gamma = {{0.2, 0.8}, {0.9, 0.1}, {0.3, 0.7}};
    EXPECT_EQ(output.assignedClusterCount(), 2);
    // The tie in the first row goes to the lower index, so both rows pick cluster 0. A tie going
    // to the higher index would count 2.
    output.gamma = {{0.5, 0.5}, {0.6, 0.4}};
    EXPECT_EQ(output.assignedClusterCount(), 1);
    // Comparisons with NaN are false, so a plain search for the largest value that starts at the
    // first column would stay on column 0 in both rows and count 1. The expected 2 rules that out.
    output.gamma = {{notANumber, 0.1}, {0.2, notANumber}};
    EXPECT_EQ(output.assignedClusterCount(), 2);
    // Rows without columns have no winner and must not be read; the count falls back to the active
    // one, as it does without gamma.
    output.gamma = {{}, {}};
    EXPECT_EQ(output.assignedClusterCount(), output.activeClusterCount());
}

TEST(OfflineDiarizerRecordsTest, ErrorsDescribeThemselves) {
    // The error is a temporary that lives until the end of the statement, so the text behind
    // what() is compared within it and not kept.
    EXPECT_STREQ(OfflineDiarizationError::modelNotLoaded("FBank").what(),
                 "Model not loaded: FBank");
    EXPECT_STREQ(OfflineDiarizationError::invalidConfiguration("x").what(),
                 "Invalid configuration: x");
    EXPECT_STREQ(OfflineDiarizationError::invalidBatchSize("x").what(), "Invalid batch size: x");
    EXPECT_STREQ(OfflineDiarizationError::processingFailed("x").what(), "Processing failed: x");
    EXPECT_STREQ(OfflineDiarizationError::exportFailed("x").what(), "Failed to export data: x");
    EXPECT_STREQ(OfflineDiarizationError::noSpeechDetected().what(), "No speech detected in audio");

    // The chunk count is taken from numChunks, although no chunk data is filled in; the embedding
    // count of a fresh record is 0.
    sonavex::PreparedDiarization prepared;
    prepared.segmentation.numChunks = 7;
    EXPECT_EQ(prepared.embeddingCount(), 0);
    EXPECT_EQ(prepared.segmentationChunkCount(), 7);
}

// The clustering stage's steps: training embeddings, centroids from each kind of clustering
// output, cosine scores and nearest centroids, the cluster table and the chunk embeddings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineClusteringSteps.h"
#include "TestSupport/NonFiniteValues.h"

using sonavex::TimedEmbedding;
using sonavex::VBxOutput;
using namespace sonavex::OfflineClusteringSteps;

namespace {

using testsupport::notANumber;

// The times follow from the chunk number, so chunk 3 runs from 3.0 to 3.5 seconds, and a test can
// tell from the times which record it got back. The one-value rho128 is there to be carried along,
// not to have a realistic length.
TimedEmbedding embedding(std::int64_t chunk, std::int64_t speaker, std::vector<float> values) {
    TimedEmbedding record;
    record.chunkIndex = chunk;
    record.speakerIndex = speaker;
    record.startTime = static_cast<double>(chunk);
    record.endTime = static_cast<double>(chunk) + 0.5;
    record.embedding256 = std::move(values);
    record.rho128 = {0.5};
    return record;
}

}  // namespace

TEST(OfflineClusteringStepsTest, TrainingLeavesOutEmbeddingsThatAreNotFiniteUnlessAllAreSo) {
    const float inf = std::numeric_limits<float>::infinity();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    // The result holds positions in the input, not the embeddings themselves. Position 1 has a NaN
    // and position 2 an infinity, which leaves 0 and 3; a zero vector is finite and stays in.
    EXPECT_EQ(selectTrainingEmbeddings({embedding(0, 0, {1, 2}), embedding(0, 1, {fnan, 1}),
                                        embedding(1, 0, {3, -inf}), embedding(1, 1, {0, 0})}),
              (std::vector<std::size_t>{0, 3}));
    // With no finite embedding at all, both positions come back instead of none, so later steps
    // still have something to work on.
    EXPECT_EQ(selectTrainingEmbeddings({embedding(0, 0, {fnan}), embedding(0, 1, {inf})}),
              (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(selectTrainingEmbeddings({}).empty());
}

TEST(OfflineClusteringStepsTest, CentroidsComeFromTheRichestOutputThereIs) {
    const Vectors training{{1, 0}, {3, 0}, {0, 2}};
    const std::vector<int> labels{0, 0, 1};

    VBxOutput adjusted;
    adjusted.wasAdjusted = true;
    // This value differs from what gamma and the labels would give, {2, 0} and {0, 2}, so equality
    // below shows that the adjusted centroids are taken as they are.
    adjusted.centroids = {{9, 9}};
    adjusted.gamma = {{1, 0}, {1, 0}, {0, 1}};
    adjusted.pi = {0.5, 0.5};
    EXPECT_EQ(computeCentroids(training, adjusted, labels), adjusted.centroids);

    // Cluster 1's prior is below the epsilon: left out; cluster 2 has no weight: zeros.
    VBxOutput refined;
    // Rows follow the training embeddings, columns the clusters in pi. Cluster 0 gets (0.75 * 1 +
    // 0.25 * 3) / 1.0 = 1.5. Leaving out cluster 1 moves cluster 2 to position 1 of the result.
    refined.gamma = {{0.75, 0, 0}, {0.25, 1, 0}, {0, 0, 0}};
    refined.pi = {0.6, 1e-8, 0.4};
    EXPECT_EQ(computeCentroids(training, refined, labels),
              (Vectors{{(0.75 * 1 + 0.25 * 3) / 1.0, 0}, {0, 0}}));

    VBxOutput noneActive = refined;
    // With no prior above the epsilon, the plain means of the labels are used: (1 + 3) / 2 = 2 for
    // label 0. An output without gamma and pi ends the same way.
    noneActive.pi = {0, 1e-7, 0};
    EXPECT_EQ(computeCentroids(training, noneActive, labels), (Vectors{{2, 0}, {0, 2}}));
    EXPECT_EQ(computeCentroids(training, VBxOutput{}, labels), (Vectors{{2, 0}, {0, 2}}));
    EXPECT_TRUE(computeCentroids({}, refined, {}).empty());

    // Labels need not start at 0 or be contiguous. Centroids come in ascending label order: label
    // 2 gives 2, then label 5 gives (1 + 4) / 2 = 2.5.
    EXPECT_EQ(computeCentroidsFromClusters({{1}, {2}, {4}}, {5, 2, 5}), (Vectors{{2}, {2.5}}));
    // A label count that differs from the embedding count gives no centroids, not centroids of the
    // part that matches.
    EXPECT_TRUE(computeCentroidsFromClusters({{1}, {2}}, {0}).empty());
    EXPECT_EQ(computeFallbackCentroids({{1, 2}, {3, 6}}), (Vectors{{2, 4}}));
    EXPECT_TRUE(computeFallbackCentroids({}).empty());
}

TEST(OfflineClusteringStepsTest, ScoresAreCosinesAndTheFirstBestCentroidWins) {
    const Vectors centroids{{2, 0}, {0, 3}, {1, 1}};
    // A zero vector, one of the wrong length and an empty one still get a row of zeros, so that
    // rows stay in step with the embeddings.
    const auto scores = centroidScores({{5, 0}, {0, 0}, {1}, {}}, centroids);
    ASSERT_EQ(scores.size(), 4u);
    EXPECT_DOUBLE_EQ(scores[0][0], 1.0);
    EXPECT_DOUBLE_EQ(scores[0][1], 0.0);
    // For {5, 0} against {1, 1} the cosine is 5 / (5 * sqrt(2)), about 0.707; the lengths cancel
    // out.
    EXPECT_NEAR(scores[0][2], std::sqrt(0.5), 1e-12);
    EXPECT_EQ(scores[1], (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(scores[2], (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(scores[3], (std::vector<double>{0, 0, 0}));

    struct Case {
        const char* name;
        Vectors embeddings;
        Vectors centroids;
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        {"nearest", {{0, 1}, {1, 0.1}}, centroids, {1, 0}},
        {"a tie keeps the lower index", {{1, 1}}, {{1, 0}, {0, 1}}, {0}},
        {"NaN gives 0", {{notANumber, 1}}, centroids, {0}},
        {"no centroids", {{1, 0}, {0, 1}}, {}, {0, 0}},
        {"no embeddings", {}, centroids, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assignEmbeddings(c.embeddings, c.centroids), c.expected) << c.name;
    }
}

TEST(OfflineClusteringStepsTest, TheClusterTableHoldsValidAssignmentsOnly) {
    sonavex::SegmentationOutput segmentation;
    segmentation.numChunks = 2;
    segmentation.numSpeakers = 3;
    const std::vector<TimedEmbedding> embeddings{
        embedding(0, 0, {1}), embedding(0, 2, {1}), embedding(1, 1, {1}),
        embedding(2, 0, {1}), embedding(1, 3, {1}), embedding(-1, 0, {1}),
        embedding(1, 0, {1}), embedding(1, 1, {1}), embedding(0, 1, {1})};
    // The last embedding has no assignment; one is out of range; a later one overwrites.
    const std::vector<int> assignments{1, 0, 1, 0, 0, 0, 2, 0};
    // Starting from -2, which means no cluster, (0, 0) gets 1 and (0, 2) gets 0. Chunks 2 and -1
    // and speaker 3 fall outside the table, and cluster 2 is not below the count of 2. (1, 1) gets
    // 1 first and then 0.
    EXPECT_EQ(buildChunkAssignments(segmentation, embeddings, assignments, 2),
              (std::vector<std::vector<int>>{{1, -2, 0}, {-2, 0, -2}}));
}

TEST(OfflineClusteringStepsTest, ChunkEmbeddingsNameTheirSpeakerAndNoneWithoutACluster) {
    platform::log::ScopedLogCapture capture;
    const sonavex::AppLogger logger("OfflineDiarizer");
    const std::vector<TimedEmbedding> embeddings{embedding(0, 0, {1}), embedding(0, 1, {2}),
                                                 embedding(3, 2, {3})};
    // Speaker names count from 1, so cluster 0 becomes S1. A record marked -2 keeps its place with
    // an empty name, which keeps the result parallel to the input.
    const auto chunks = buildPublicChunkEmbeddings(embeddings, {0, -2, 1}, logger);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].speakerId, "S1");
    EXPECT_EQ(chunks[1].speakerId, "");
    EXPECT_EQ(chunks[2].speakerId, "S2");
    EXPECT_EQ(chunks[2].chunkIndex, 3);
    EXPECT_EQ(chunks[2].speakerIndex, 2);
    EXPECT_EQ(chunks[2].startTimeSeconds, 3.0);
    EXPECT_EQ(chunks[2].endTimeSeconds, 3.5);
    EXPECT_EQ(chunks[2].embedding256, std::vector<float>{3});
    EXPECT_EQ(chunks[2].rho128, std::vector<double>{0.5});

    // Unequal counts give an empty result and one log line. The capture has been open since the
    // start, so the exact match also shows that the valid call above logged nothing.
    EXPECT_TRUE(buildPublicChunkEmbeddings(embeddings, {0, 1}, logger).empty());
    EXPECT_EQ(capture.messages("OfflineDiarizer"),
              std::vector<std::string>{"buildPublicChunkEmbeddings: timedEmbeddings.count (3) "
                                       "!= assignments.count (2); chunkEmbeddings will be empty"});
}

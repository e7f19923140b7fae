// Speaker-count constraints: their resolution, the seeded generator and K-means, and the
// re-clustering of a VBx result that falls outside the bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Offline/Clustering/KMeansClustering.h"
#include "Sonavex/Diarizer/Offline/Clustering/SpeakerCountConstraints.h"

using sonavex::SpeakerCountConstraints;
using sonavex::VBxOutput;
namespace kmeans = sonavex::KMeansClustering;

namespace {

// Three tight groups of four embeddings each, around the first three axes.
std::vector<std::vector<double>> threeGroups() {
    std::vector<std::vector<double>> embeddings;
    for (int group = 0; group < 3; ++group) {
        for (int member = 0; member < 4; ++member) {
            // The background value 0.01 * member keeps the four members distinct without moving
            // them far from their axis: member 0 is the exact unit vector, while member 3 carries
            // 0.03 in the other seven components. Any two groups stay about 1.4 apart, so a
            // correct clustering has one obvious answer.
            std::vector<double> embedding(8, 0.01 * member);
            embedding[static_cast<std::size_t>(group)] = 1.0;
            embeddings.push_back(embedding);
        }
    }
    return embeddings;
}

// Whether the labels put the members of each group of four together and the groups apart.
bool separatesGroups(const std::vector<int>& labels, int groups) {
    // Label values are deliberately left unchecked, because a clustering may number its groups in
    // any order: {2,2,2,2,0,0,0,0,1,1,1,1} passes for three groups. Collecting one label per group
    // in a set catches merged groups, since two groups sharing a label leave the set smaller than
    // the group count. The caller must pass at least groups * 4 labels, as the indexing has no
    // bounds check.
    std::set<int> seen;
    for (int group = 0; group < groups; ++group) {
        const auto first = labels[static_cast<std::size_t>(group * 4)];
        for (int member = 1; member < 4; ++member) {
            if (labels[static_cast<std::size_t>(group * 4 + member)] != first) {
                return false;
            }
        }
        seen.insert(first);
    }
    return static_cast<int>(seen.size()) == groups;
}

}  // namespace

TEST(SpeakerCountConstraintsTest, SettingsResolveWithinTheEmbeddingCount) {
    platform::log::ScopedLogCapture capture;
    struct Case {
        int embeddings;
        std::optional<int> num;
        std::optional<int> min;
        std::optional<int> max;
        SpeakerCountConstraints expected;
    };
    // The expected triples read as speaker count, minimum, maximum. A fixed count collapses both
    // bounds onto itself and is capped by the embeddings, so 3 speakers over 2 embeddings become
    // 2. A minimum of 4 above a maximum of 2 yields to the maximum, and equal bounds then count as
    // a fixed number. With no settings the range is 1 to the embedding count, and zero embeddings
    // still resolve to 1 rather than 0.
    const std::vector<Case> cases{
        {10, 3, std::nullopt, std::nullopt, {3, 3, 3}},
        {2, 3, std::nullopt, std::nullopt, {2, 2, 2}},
        {10, std::nullopt, 4, 2, {2, 2, 2}},
        {10, std::nullopt, std::nullopt, std::nullopt, {std::nullopt, 1, 10}},
        {10, std::nullopt, 2, 5, {std::nullopt, 2, 5}},
        {0, std::nullopt, std::nullopt, std::nullopt, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerCountConstraints::resolve(c.embeddings, c.num, c.min, c.max), c.expected)
            << c.embeddings;
    }
    // The capture spans the whole loop, so each message is searched for among the lines of all the
    // cases instead of at a fixed position.
    const auto lines = capture.messages("SpeakerCountConstraints");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "minSpeakers (4) > maxSpeakers (2); clamping minSpeakers to 2"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Resolved constraints: numSpeakers=nil, min=2, max=5"),
              lines.end());
}

TEST(KMeansClusteringTest, TheGeneratorDrawsItsSequence) {
    kmeans::SeededRNG rng(0);
    // Exact 64-bit values are pinned because every seeded clustering depends on them: a change to
    // the generator's arithmetic would silently change the labels that a given seed produces.
    EXPECT_EQ(rng.next(), 1442695040888963407ULL);
    EXPECT_EQ(rng.next(), 1876011003808476466ULL);
    EXPECT_EQ(rng.next(), 11166244414315200793ULL);
    // A second generator with the same seed restarts the sequence, so the bounded draws can be set
    // against the raw ones. They follow a value's place in the 64-bit range, not its remainder:
    // the raw draws above are about 0.08, 0.10 and 0.61 of 2^64, which times 10 gives 0, 1 and 6,
    // whereas their last digits are 7, 6 and 3.
    kmeans::SeededRNG bounded(0);
    std::vector<std::uint64_t> draws;
    for (int i = 0; i < 5; ++i) {
        draws.push_back(bounded.next(10));
    }
    EXPECT_EQ(draws, (std::vector<std::uint64_t>{0, 1, 6, 4, 3}));
}

TEST(KMeansClusteringTest, ClustersSeparableGroupsAlikeOnEveryRun) {
    const auto embeddings = threeGroups();
    const auto first = kmeans::clusterWithCentroids(embeddings, 3, 100, 7);
    EXPECT_TRUE(separatesGroups(first.clusters, 3));
    EXPECT_EQ(first.centroids.size(), 3u);
    // The same seed has to reproduce the centroids bit for bit as well as the labels, hence the
    // plain equality on doubles.
    const auto again = kmeans::clusterWithCentroids(embeddings, 3, 100, 7);
    EXPECT_EQ(again.clusters, first.clusters);
    EXPECT_EQ(again.centroids, first.centroids);

    // Asking for 5 clusters of 3 embeddings gives each embedding its own cluster in input order.
    // The centroids are the raw inputs, with {3, 4} not scaled to unit length, and the outcome
    // needs no seed.
    const std::vector<std::vector<double>> three{{3, 4}, {0, 2}, {1, 0}};
    const auto own = kmeans::clusterWithCentroids(three, 5, 100, std::nullopt);
    EXPECT_EQ(own.clusters, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(own.centroids, three);

    // With zero iterations no assignment step runs, so the twelve labels keep their initial 0 even
    // though two centroids have already been chosen.
    const auto unrun = kmeans::clusterWithCentroids(embeddings, 2, 0, 1);
    EXPECT_EQ(unrun.clusters, std::vector<int>(12, 0));
    EXPECT_EQ(unrun.centroids.size(), 2u);
    EXPECT_TRUE(kmeans::clusterWithCentroids({}, 2, 10, 0).clusters.empty());
    // Embeddings without components cannot be told apart, yet each still gets a label, so the
    // label count matches the input count.
    EXPECT_EQ(kmeans::clusterWithCentroids({{}, {}}, 1, 10, 0).clusters, (std::vector<int>{0, 0}));
    // {3, 4} has norm 5 and becomes {0.6, 0.8}. A vector of norm 1e-12 counts as zero and is
    // returned unchanged; dividing by its norm would blow noise up to {0, 1}.
    EXPECT_EQ(kmeans::normalizeEmbeddings({{3, 4}, {0, 1e-12}}),
              (std::vector<std::vector<double>>{{0.6, 0.8}, {0, 1e-12}}));
}

TEST(KMeansClusteringTest, CountsOutsideTheBoundsAreReclustered) {
    platform::log::ScopedLogCapture capture;
    const auto embeddings = threeGroups();
    // Gamma stays empty here, so the original count of 4 cannot come from the responsibilities,
    // unlike in the second half of this test.
    VBxOutput fourSpeakers;
    fourSpeakers.pi = {0.3, 0.3, 0.2, 0.2};
    fourSpeakers.numClusters = 4;
    fourSpeakers.elbos = {1, 2};

    EXPECT_EQ(
        sonavex::applySpeakerCountConstraints(fourSpeakers, embeddings, std::nullopt).numClusters,
        4);
    // The bounds are inclusive: 4 speakers with a maximum of 4 leave the result as it is.
    const auto within = sonavex::applySpeakerCountConstraints(
        fourSpeakers, embeddings, SpeakerCountConstraints{std::nullopt, 2, 4});
    EXPECT_FALSE(within.wasAdjusted);

    // A count above the range moves to the nearest bound, so 4 speakers within [1, 2] are
    // clustered again into 2.
    const auto two = sonavex::applySpeakerCountConstraints(
        fourSpeakers, embeddings, SpeakerCountConstraints{std::nullopt, 1, 2});
    EXPECT_TRUE(two.wasAdjusted);
    EXPECT_EQ(two.originalClusterCount, 4);
    EXPECT_EQ(two.numClusters, 2);
    EXPECT_EQ(two.centroids.size(), 2u);
    // Hard labels come back as a single row with one entry per embedding. The fatal assertion
    // protects the index on the next line.
    ASSERT_EQ(two.hardClusters.size(), 1u);
    EXPECT_EQ(two.hardClusters[0].size(), 12u);
    // Re-clustering replaces labels and centroids but carries over the ELBO history of the VBx
    // run.
    EXPECT_EQ(two.elbos, fourSpeakers.elbos);
    const auto lines = capture.messages("VBxClustering");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Speaker count 4 outside bounds [1, 2]; re-clustering to 2"),
              lines.end());

    // Three active priors, but the responsibilities only ever choose two clusters.
    VBxOutput twoUsed;
    twoUsed.pi = {0.4, 0.4, 0.2};
    twoUsed.numClusters = 3;
    for (int i = 0; i < 12; ++i) {
        twoUsed.gamma.push_back(i < 6 ? std::vector<double>{0.9, 0.05, 0.05}
                                      : std::vector<double>{0.05, 0.9, 0.05});
    }
    // The row-wise maxima pick cluster 0 six times and cluster 1 six times, so 2 speakers are in
    // use although pi and numClusters both say 3. Judged by those, the result would already lie
    // within [3, 5] and nothing would be re-clustered.
    const auto three = sonavex::applySpeakerCountConstraints(
        twoUsed, embeddings, SpeakerCountConstraints{std::nullopt, 3, 5});
    EXPECT_EQ(three.originalClusterCount, 2);
    EXPECT_EQ(three.numClusters, 3);
    EXPECT_TRUE(separatesGroups(three.hardClusters[0], 3));

    // As many speakers as embeddings puts each embedding in a cluster of its own, so the labels
    // are simply 0 to 11.
    const auto all = sonavex::applySpeakerCountConstraints(fourSpeakers, embeddings,
                                                           SpeakerCountConstraints{12, 12, 12});
    std::vector<int> own(12);
    std::iota(own.begin(), own.end(), 0);
    EXPECT_EQ(all.hardClusters[0], own);
}

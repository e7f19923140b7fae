// Agglomerative clustering: the native centroid-linkage routine (its statuses, out-of-order
// merges, and agreement with a plain linkage that merges the closest pair every time) and the
// cut of its dendrogram into first-appearance labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "FastClusterWrapper/FastClusterWrapper.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Offline/Clustering/AHCClustering.h"

using sonavex::AHCClustering;

namespace {

// Runs the native routine and returns its rows of four values: the two merged ids, their distance
// and the size of the new cluster. Points have ids 0 to count - 1 and the merge in row s creates
// id count + s. The count must be at least 1, as count - 1 is unsigned.
std::vector<double> linkage(const std::vector<double>& features, std::uint64_t count,
                            std::uint64_t dimension) {
    // No valid row holds -1, so an entry the routine failed to write stands out in a comparison.
    std::vector<double> output(4 * (count - 1), -1.0);
    // EXPECT and not ASSERT, because an ASSERT can be used only in a function that returns void.
    EXPECT_EQ(fastcluster_compute_centroid_linkage(features.data(), count, dimension, output.data(),
                                                   output.size()),
              0);
    return output;
}

// Merges the closest pair of active clusters every time, centroids weighted by size. With
// `fused`, each squared distance is accumulated by fused multiply-add over the dimensions in
// order, as the routine accumulates it, so that both agree to the last bit.
std::vector<double> plainCentroidLinkage(const std::vector<double>& features, std::size_t count,
                                         std::size_t dimension, bool fused = false) {
    std::vector<std::vector<double>> centroids;
    std::vector<double> sizes;
    std::vector<bool> active;
    for (std::size_t i = 0; i < count; ++i) {
        centroids.emplace_back(features.begin() + static_cast<std::ptrdiff_t>(i * dimension),
                               features.begin() + static_cast<std::ptrdiff_t>((i + 1) * dimension));
        sizes.push_back(1);
        active.push_back(true);
    }
    std::vector<double> rows;
    for (std::size_t step = 0; step + 1 < count; ++step) {
        // Each step measures all active pairs again, which is slow but leaves no stored distance
        // that could go stale. The cost grows with the cube of the count, so it suits small
        // inputs.
        double best = std::numeric_limits<double>::infinity();
        std::size_t a = 0;
        std::size_t b = 0;
        for (std::size_t i = 0; i < centroids.size(); ++i) {
            for (std::size_t j = i + 1; j < centroids.size() && active[i]; ++j) {
                if (!active[j]) {
                    continue;
                }
                double distance = 0;
                for (std::size_t d = 0; d < dimension; ++d) {
                    const double difference = centroids[i][d] - centroids[j][d];
                    // A fused multiply-add rounds once where the separate product and sum round
                    // twice, so the two forms may differ in the last bit.
                    distance = fused ? std::fma(difference, difference, distance)
                                     : distance + difference * difference;
                }
                // The strict comparison keeps the first pair found, so ties go to the lowest a and
                // then the lowest b.
                if (distance < best) {
                    best = distance;
                    a = i;
                    b = j;
                }
            }
        }
        std::vector<double> merged(dimension);
        for (std::size_t d = 0; d < dimension; ++d) {
            // Clusters of sizes 2 and 1 at 0 and 3 meet at (2 * 0 + 1 * 3) / 3 = 1. A different
            // order of operations could round differently and break the exact comparison below.
            merged[d] =
                (sizes[a] * centroids[a][d] + sizes[b] * centroids[b][d]) / (sizes[a] + sizes[b]);
        }
        // Merged clusters are only marked and never erased, so a position in centroids remains the
        // cluster's id. Erasing them would shift the later ids.
        active[a] = active[b] = false;
        // Pairs are compared by squared distance, but the row holds the root. The inner loop
        // starts at i + 1, so a < b and the smaller id comes first.
        rows.insert(rows.end(), {static_cast<double>(a), static_cast<double>(b), std::sqrt(best),
                                 sizes[a] + sizes[b]});
        centroids.push_back(merged);
        sizes.push_back(sizes[a] + sizes[b]);
        active.push_back(true);
    }
    return rows;
}

}  // namespace

TEST(AHCClusteringTest, TheRoutineMergesAsAPlainCentroidLinkageWould) {
    EXPECT_EQ(linkage({0, 1, 0, 1, 1, 0}, 3, 2)[3], 2.0);
    const auto rows = linkage({0, 1, 0, 1, 1, 0}, 3, 2);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[1], 1);
    EXPECT_EQ(rows[2], 0);
    // Point 2 joins node 3, the cluster made by row 0. Its centroid is still (0, 1), so the
    // distance to (1, 0) is the root of 2.
    EXPECT_EQ(rows[4], 2);
    EXPECT_EQ(rows[5], 3);
    EXPECT_DOUBLE_EQ(rows[6], std::sqrt(2.0));
    EXPECT_EQ(rows[7], 3);
    // With all distances 0 the order rests on ties alone: points 0 and 1 first, then point 2 with
    // node 3.
    EXPECT_EQ(linkage({5, 5, 5, 5, 5, 5}, 3, 2), (std::vector<double>{0, 1, 0, 2, 2, 3, 0, 3}));

    // The seed makes runs repeatable, but the drawn values may vary between standard libraries.
    // This does no harm, as the expected rows are computed from the same draw.
    std::mt19937 random(42);
    std::normal_distribution<double> normal;
    for (const std::size_t count : {2u, 7u, 40u, 120u}) {
        const std::size_t dimension = 5;
        std::vector<double> features(count * dimension);
        for (auto& value : features) {
            value = normal(random);
        }
        const auto expected = plainCentroidLinkage(features, count, dimension);
        const auto actual = linkage(features, count, dimension);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            // The tolerance is for distances. Ids and sizes are whole numbers, so it still catches
            // any difference in the merge order.
            EXPECT_NEAR(actual[i], expected[i], 1e-9) << count << " points, value " << i;
        }
    }
}

// Enough points that the routine measures them in groups and stripes, with tails of each, and
// closes the holes merged nodes leave: every row agrees exactly.
TEST(AHCClusteringTest, TheRoutineAgreesToTheBitWithAPlainLinkageOfTheSameSums) {
    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    for (const auto& [count, dimension] : {std::pair<std::size_t, std::size_t>{150, 12}, {67, 3}}) {
        std::vector<double> features(count * dimension);
        for (auto& value : features) {
            value = normal(random);
        }
        // Vector equality compares the doubles exactly, which is why the plain linkage is asked
        // for fused sums here.
        EXPECT_EQ(linkage(features, count, dimension),
                  plainCentroidLinkage(features, count, dimension, true))
            << count << " points of " << dimension;
    }
}

TEST(AHCClusteringTest, TheRoutineAnswersWithItsStatuses) {
    // Two points need one row of 4 output values. The buffer of 8 is larger than that, and the
    // first call passes a length of 3 to be one short.
    const std::vector<double> two{0, 1, 1, 0};
    std::vector<double> output(8, -1.0);
    EXPECT_EQ(fastcluster_compute_centroid_linkage(two.data(), 2, 2, output.data(), 3), 3);
    EXPECT_EQ(fastcluster_compute_centroid_linkage(two.data(), 2, 2, nullptr, 8), 1);
    EXPECT_EQ(fastcluster_compute_centroid_linkage(nullptr, 2, 2, output.data(), 8), 1);
    // Zero points succeed even with dimension 0, while the next call shows that dimension 0 is
    // refused once there are points.
    EXPECT_EQ(fastcluster_compute_centroid_linkage(two.data(), 0, 0, output.data(), 8), 0);
    EXPECT_EQ(fastcluster_compute_centroid_linkage(two.data(), 2, 0, output.data(), 8), 1);
    // A single point has no merges, so an output length of 0 is enough.
    EXPECT_EQ(fastcluster_compute_centroid_linkage(two.data(), 1, 2, output.data(), 0), 0);
    // None of the calls so far may have written to the output, neither the refused ones nor those
    // with nothing to merge.
    EXPECT_EQ(output, std::vector<double>(8, -1.0));
    // Sizes alone decide: nothing is read.
    EXPECT_EQ(fastcluster_compute_centroid_linkage(two.data(), std::uint64_t{1} << 31, 2,
                                                   output.data(), 8),
              2);
    // The input holds four doubles, so a routine that looked at the points before the sizes would
    // read far past them.
    EXPECT_EQ(fastcluster_compute_centroid_linkage(two.data(), 2, std::uint64_t{1} << 31,
                                                   output.data(), 8),
              2);
    // The output is large enough for the two rows of three points, so the NaN is the only reason
    // for this status.
    const std::vector<double> poisoned{0, std::numeric_limits<double>::quiet_NaN(), 1, 0, 2, 2};
    EXPECT_EQ(fastcluster_compute_centroid_linkage(poisoned.data(), 3, 2, output.data(), 8), 5);
}

TEST(AHCClusteringTest, TheCutLabelsWholeSubtreesFirstAppearanceFirst) {
    platform::log::ScopedLogCapture capture;
    const AHCClustering ahc;
    const std::vector<std::vector<double>> three{{0, 1}, {0, 1}, {1, 0}};
    // The equal points merge at distance 0 and the third joins at about 1.414, so a cut at 0.6
    // falls between the two merges and a cut at 2 lies above both.
    EXPECT_EQ(ahc.cluster(three, 0.6), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(ahc.cluster(three, 2.0), (std::vector<int>{0, 0, 0}));
    // Even with merging disabled, points at distance 0 from each other share a label.
    EXPECT_EQ(ahc.cluster(three, std::numeric_limits<double>::quiet_NaN()),
              (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(ahc.cluster(three, 2.5), (std::vector<int>{0, 0, 0}));
    const auto lines = capture.messages("OfflineAHC");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Clustering threshold is NaN; disabling AHC merging"),
        lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Clustering threshold 2.5 outside [0, 2]; clamping"),
        lines.end());

    EXPECT_TRUE(ahc.cluster({}, 0.6).empty());
    // Points without dimensions cannot be told apart, so they end up in one cluster.
    EXPECT_EQ(ahc.cluster({{}, {}}, 0.6), (std::vector<int>{0, 0}));
    EXPECT_EQ(ahc.cluster({{3, 4}}, 0.6), std::vector<int>{0});
    // Point 2 equals point 0 and gets its label back, although another cluster appeared in
    // between.
    EXPECT_EQ(ahc.cluster({{0, 0}, {1, 0}, {0, 0}}, 0.6), (std::vector<int>{0, 1, 0}));
    EXPECT_THROW(ahc.cluster({{1, 0}, {1}}, 0.6), std::invalid_argument);
    // The routine's failure does not reach the caller: each point becomes its own cluster and the
    // status is logged.
    EXPECT_EQ(ahc.cluster({{1, 0}, {std::numeric_limits<double>::quiet_NaN(), 1}, {0, 1}}, 0.6),
              (std::vector<int>{0, 1, 2}));
    const auto errors = capture.messages("OfflineAHC");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "fastcluster failed with status 5"),
              errors.end());

    // Points 0 and 1 merge at 2, then their centroid meets point 2 at 1.9: a cut at 1.95 takes
    // the root, merge inside it above the cut and all.
    const auto inverted = linkage({0, 0, 2, 0, 1, 1.9}, 3, 2);
    // The centroid of points 0 and 1 is (1, 0), 1.9 from point 2, while each of the two is about
    // 2.15 from it. They therefore merge first, and the later merge has the smaller distance.
    EXPECT_LT(inverted[6], inverted[2]);
    EXPECT_EQ(AHCClustering::assignmentsFromDendrogram(inverted, 3, 1.95),
              (std::vector<int>{0, 0, 0}));
    // Below both: the right subtree is visited first.
    EXPECT_EQ(AHCClustering::assignmentsFromDendrogram(inverted, 3, 1.0),
              (std::vector<int>{1, 0, 2}));
    // Renumbers by first appearance: 2 is met first and becomes 0, 1 stays 1, and 0 becomes 2.
    // This turns labels in visiting order into the order cluster() returns.
    EXPECT_EQ(AHCClustering::remapClusterIds({2, 1, 0, 2}), (std::vector<int>{0, 1, 2, 0}));
}

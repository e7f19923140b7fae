// VBx refinement on small separable PLDA features: the smoothed warm start, labels, priors,
// ELBOs and convergence, a psi of the wrong length, sizes beyond 32 bits and NaN features.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Offline/Clustering/VBxClustering.h"
#include "Sonavex/Shared/ASRError.h"

using sonavex::OfflineDiarizerConfig;
using sonavex::PLDATransform;
using sonavex::VBxClustering;

namespace {

constexpr std::size_t dimension = 4;

// Psi defaults to 2.0 in each dimension, which differs from the unit variances of the fallback, so
// a test that expects the fallback has to pass its own psi.
VBxClustering vbx(OfflineDiarizerConfig config = {},
                  std::vector<double> psi = std::vector<double>(dimension, 2.0)) {
    return VBxClustering(std::move(config), PLDATransform(nullptr, std::move(psi)));
}

// Two speakers far apart: rows 0...4 near +e0, rows 5...9 near −e0.
std::vector<std::vector<double>> twoSpeakers() {
    std::vector<std::vector<double>> rows;
    // Rows i and i + 5 are equal except in component 0, where they sit at 8 and -8. The other
    // components vary by at most 0.2, so the first one alone decides the speaker.
    for (int i = 0; i < 10; ++i) {
        std::vector<double> row(dimension, 0.05 * (i % 5));
        row[0] = i < 5 ? 8.0 : -8.0;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(VBxClusteringTest, TheWarmStartIsSmoothedAndRowsNormalised) {
    OfflineDiarizerConfig unrun;
    // With no iterations allowed, refine returns its starting state, which lets the handling of
    // labels be checked apart from the inference.
    unrun.vbx.maxIterations = 0;
    const auto start = VBxClustering::runVBx(std::vector<double>(3 * dimension, 0.0), 3, dimension,
                                             std::vector<double>(dimension, 1.0),
                                             {1, 0, 1, 0, 0, 1}, 2, 0, 1e-4, 0.07, 0.8, 7.0);
    // The one-hot rows are multiplied by the last argument, 7, and put through a softmax. For two
    // speakers that is e^7 / (e^7 + 1) = 0.999089 against 1 / (e^7 + 1) = 0.000911. Gamma is flat
    // and row by row, so index 5 is row 2, speaker 1.
    EXPECT_NEAR(start.gamma[0], 0.999089, 1e-6);
    EXPECT_NEAR(start.gamma[1], 0.000911, 1e-6);
    EXPECT_NEAR(start.gamma[5], 0.999089, 1e-6);
    // Priors start uniform whatever the labels say: speaker 0 holds two of the three rows here and
    // still gets 0.5.
    EXPECT_EQ(start.pi, (std::vector<double>{0.5, 0.5}));
    EXPECT_TRUE(start.elbos.empty());
    const auto three =
        VBxClustering::runVBx({0, 0, 0, 0}, 1, dimension, std::vector<double>(dimension, 1.0),
                              {1, 0, 0}, 3, 0, 1e-4, 0.07, 0.8, 7.0);
    // A third speaker adds another 1 to the denominator: e^7 / (e^7 + 2) = 0.998180, and 0.000910
    // for each of the others.
    EXPECT_NEAR(three.gamma[0], 0.998180, 1e-6);
    EXPECT_NEAR(three.gamma[1], 0.000910, 1e-6);

    // Label 5 is far beyond the two rows given, but the two labels still make two clusters,
    // numbered 0 and 1.
    const auto labelsOutside = vbx(unrun).refine({{1, 0, 0, 0}, {0, 1, 0, 0}}, {0, 5});
    EXPECT_EQ(labelsOutside.numClusters, 2);
    EXPECT_EQ(labelsOutside.hardClusters, (std::vector<std::vector<int>>{{0, 1}}));
    // Without labels every row starts in one shared cluster with full responsibility.
    const auto noLabels = vbx(unrun).refine({{1, 0, 0, 0}, {0, 1, 0, 0}}, {});
    EXPECT_EQ(noLabels.numClusters, 1);
    EXPECT_EQ(noLabels.gamma, (std::vector<std::vector<double>>{{1.0}, {1.0}}));
}

TEST(VBxClusteringTest, SeparableSpeakersKeepTheirLabelsAndTheLoopStopsOnConvergence) {
    const auto rows = twoSpeakers();
    // A warm start that got one row wrong.
    std::vector<int> labels{0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    // Row 4 starts under speaker 1 although its features match rows 0 to 3, so the expected labels
    // can only appear if the iterations really move it.
    const auto output = vbx().refine(rows, labels);
    EXPECT_EQ(output.numClusters, 2);
    EXPECT_EQ(output.hardClusters, (std::vector<std::vector<int>>{{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}}));
    ASSERT_EQ(output.pi.size(), 2u);
    EXPECT_NEAR(output.pi[0] + output.pi[1], 1.0, 1e-12);
    EXPECT_NEAR(output.pi[0], 0.5, 0.01);
    EXPECT_FALSE(output.elbos.empty());
    EXPECT_LT(output.elbos.size(), 20u);
    // The last two ELBOs lie closer than 1e-4, which shows that the loop ended by converging and
    // not by running out of iterations.
    EXPECT_LT(std::abs(output.elbos.back() - output.elbos[output.elbos.size() - 2]), 1e-4);
    // Refinement alone neither marks a result as adjusted nor fills in centroids;
    // applySpeakerCountConstraints does both when it re-clusters.
    EXPECT_FALSE(output.wasAdjusted);
    EXPECT_TRUE(output.centroids.empty());

    OfflineDiarizerConfig once;
    once.vbx.maxIterations = 1;
    EXPECT_EQ(vbx(once).refine(rows, labels).elbos.size(), 1u);

    // Ten rows that share label 4 make one cluster, renumbered to 0, so gaps in the incoming
    // labels do not create empty speakers.
    const auto single = vbx().refine(rows, std::vector<int>(10, 4));
    EXPECT_EQ(single.numClusters, 1);
    EXPECT_EQ(single.pi, std::vector<double>{1.0});
    EXPECT_EQ(single.hardClusters.front(), std::vector<int>(10, 0));
}

TEST(VBxClusteringTest, AWrongPsiFallsBackToUnitVariancesAndBadInputStaysDefined) {
    platform::log::ScopedLogCapture capture;
    const auto rows = twoSpeakers();
    const std::vector<int> labels{0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    // Two variances for four features cannot be matched up, so the given values are dropped
    // entirely. The outcome must equal a run with four ones exactly, not just approximately.
    const auto wrong = vbx({}, {1.0, 2.0}).refine(rows, labels);
    const auto identity = vbx({}, std::vector<double>(dimension, 1.0)).refine(rows, labels);
    EXPECT_EQ(wrong.gamma, identity.gamma);
    const auto lines = capture.messages("OfflineVBx");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "PLDA psi dimension (2) mismatches rho dimension (4); falling back to "
                        "identity"),
              lines.end());

    EXPECT_EQ(vbx().refine({}, {}).numClusters, 0);
    EXPECT_TRUE(vbx().refine({{}, {}}, {0, 1}).gamma.empty());

    auto poisoned = rows;
    // One NaN may spread through the shared sums into other rows, so the checks below cover only
    // the shapes: ten rows of two responsibilities and ten labels.
    poisoned[3][1] = std::numeric_limits<double>::quiet_NaN();
    const auto output = vbx().refine(poisoned, labels);
    ASSERT_EQ(output.gamma.size(), 10u);
    for (const auto& row : output.gamma) {
        EXPECT_EQ(row.size(), 2u);
    }
    EXPECT_EQ(output.hardClusters.front().size(), 10u);

    try {
        // 2^31 is one more than the largest signed 32-bit value. The vectors are empty, so the
        // size check has to come before anything is read from them.
        VBxClustering::runVBx({}, std::int64_t{1} << 31, dimension, {}, {}, 2, 1, 1e-4, 0.07, 0.8,
                              7.0);
        FAIL() << "ran on a frame count beyond 32 bits";
    } catch (const sonavex::ASRError& error) {
        EXPECT_EQ(error.detail(), "VBx frame count exceeds supported range");
    }
    try {
        // The dimension of 2^32 is too large as well, but the error names the speaker count, which
        // pins the order in which the sizes are reported.
        VBxClustering::runVBx({}, 1, std::int64_t{1} << 32, {}, {}, std::int64_t{1} << 40, 1, 1e-4,
                              0.07, 0.8, 7.0);
        FAIL() << "ran on a speaker count beyond 32 bits";
    } catch (const sonavex::ASRError& error) {
        EXPECT_EQ(error.detail(), "VBx speaker count exceeds supported range");
    }
}

// One-to-one assignment of each window's embeddings to clusters.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Sonavex/Diarizer/Offline/Clustering/ConstrainedClusterAssignment.h"

namespace assignment = sonavex::ConstrainedClusterAssignment;

TEST(ConstrainedClusterAssignmentTest, EachWindowGetsTheBestOneToOneAssignment) {
    struct Case {
        const char* name;
        // One row per embedding and one column per cluster, higher meaning closer.
        std::vector<std::vector<double>> scores;
        // The window of each embedding. Only embeddings with the same value compete for clusters.
        std::vector<std::int64_t> windows;
        // The cluster of each embedding, or -2 for none.
        std::vector<int> expected;
    };
    // In the first case 0.8 + 0.85 = 1.65 beats 0.9 + 0.1 = 1.0, so embedding 0 gives up its
    // favourite. In the interleaved case embeddings 0 and 2 form one window and 1 and 3 the other,
    // and each window is solved alone.
    const std::vector<Case> cases{
        {"both prefer cluster 0: the larger total wins", {{0.9, 0.8}, {0.85, 0.1}}, {0, 0}, {1, 0}},
        {"three embeddings, two clusters: the surplus gets none",
         {{0.9, 0.1}, {0.2, 0.8}, {0.5, 0.5}},
         {4, 4, 4},
         {0, 1, -2}},
        {"different windows share a cluster", {{0.9, 0.1}, {0.8, 0.2}}, {0, 1}, {0, 0}},
        {"a lone embedding takes its closest cluster", {{0.1, 0.3, 0.2}}, {7}, {1}},
        {"windows interleaved keep embedding order",
         {{0.9, 0.8}, {0.9, 0.1}, {0.85, 0.1}, {0.1, 0.9}},
         {0, 1, 0, 1},
         {1, 0, 0, 1}},
        {"no clusters", {{}, {}}, {0, 0}, {-2, -2}},
        {"nothing", {}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assignment::assign(c.scores, c.windows), c.expected) << c.name;
    }
}

TEST(ConstrainedClusterAssignmentTest, MismatchedInputIsRefused) {
    // One row of scores cannot serve two windows, and in the next call the rows differ in their
    // number of clusters.
    EXPECT_THROW(assignment::assign({{0.5}}, {0, 1}), std::invalid_argument);
    EXPECT_THROW(assignment::assign({{0.5, 0.2}, {0.5}}, {0, 0}), std::invalid_argument);
}

// Optimal assignment: against brute force over every permutation, the tie rules, scores with
// padding and non-finite cells, and refused input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "Sonavex/Diarizer/HungarianAssignment.h"

namespace ha = sonavex::HungarianAssignment;

namespace {

// The costs lie row by row, and columns[row] is the column given to that row. For costs {1, 2, 2,
// 1} and columns {0, 1} the total is 1 + 1 = 2.
std::int64_t totalOf(const std::vector<std::int64_t>& costs, std::int64_t n,
                     const std::vector<std::int64_t>& columns) {
    std::int64_t total = 0;
    for (std::int64_t row = 0; row < n; ++row) {
        total += costs[static_cast<std::size_t>(row * n + columns[static_cast<std::size_t>(row)])];
    }
    return total;
}

}  // namespace

// Totals are compared, not columns, because several permutations can share the lowest total. Seven
// rows already mean 5040 permutations per trial, which bounds n.
TEST(HungarianAssignmentTest, SolvesAsCheaplyAsEveryPermutation) {
    std::mt19937 random(5);
    for (std::int64_t n = 1; n <= 7; ++n) {
        for (int trial = 0; trial < 12; ++trial) {
            // Odd trials reach down to -50, so negative costs are covered as well.
            std::uniform_int_distribution<std::int64_t> cost(trial % 2 == 0 ? 0 : -50, 9);
            std::vector<std::int64_t> costs(static_cast<std::size_t>(n * n));
            for (auto& value : costs) {
                value = cost(random);
            }
            const auto columns = ha::solve(costs, n);
            ASSERT_EQ(columns.size(), static_cast<std::size_t>(n));
            auto sorted = columns;
            std::sort(sorted.begin(), sorted.end());
            std::vector<std::int64_t> identity(static_cast<std::size_t>(n));
            // next_permutation visits all orders only when it starts from the sorted one; the do
            // loop counts that first order too.
            std::iota(identity.begin(), identity.end(), 0);
            EXPECT_EQ(sorted, identity) << "not a permutation";

            std::int64_t best = std::numeric_limits<std::int64_t>::max();
            do {
                best = std::min(best, totalOf(costs, n, identity));
            } while (std::next_permutation(identity.begin(), identity.end()));
            EXPECT_EQ(totalOf(costs, n, columns), best) << "n " << n << " trial " << trial;
        }
    }
}

TEST(HungarianAssignmentTest, TheLowestColumnWinsTies) {
    struct Case {
        std::vector<std::int64_t> costs;
        std::int64_t n;
        std::vector<std::int64_t> expected;
    };
    // Equal totals go to the lower column in the earlier row. In the fifth case the optimum is
    // unique: 1 + 2 + 2 = 5, while taking the 0 in the middle leads to 6 at best.
    const std::vector<Case> cases = {
        {{1, 2, 2, 1}, 2, {0, 1}},
        {{2, 1, 1, 2}, 2, {1, 0}},
        {{7, 7, 7, 7}, 2, {0, 1}},
        {{3, 3, 3, 3, 3, 3, 3, 3, 3}, 3, {0, 1, 2}},
        {{4, 1, 3, 2, 0, 5, 3, 2, 2}, 3, {1, 0, 2}},
        {{}, 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ha::solve(c.costs, c.n), c.expected);
    }
}

TEST(HungarianAssignmentTest, ScoresAreMaximisedWithPaddingAndNonFiniteCellsLast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<std::vector<double>> scores;
        std::vector<std::int64_t> expected;
    };
    // A row left without a column gets -1, as when two rows compete for one column and 0.9 beats
    // 0.5. Positive infinity counts as unusable, not as the best score, so 0.3 and 0.4 win. With
    // nothing but NaN the rows still get columns.
    const std::vector<Case> cases = {
        {{{0.9, 0.1}, {0.8, 0.7}}, {0, 1}},
        {{{0.5}, {0.9}}, {-1, 0}},
        {{{0.2, 0.6}}, {1}},
        {{{nan, 0.3}, {0.4, -inf}}, {1, 0}},
        {{{inf, 0.3}, {0.4, 0.2}}, {1, 0}},
        {{{nan, nan}, {nan, nan}}, {0, 1}},
        {{{1.0, 1.0}, {1.0, 1.0}}, {0, 1}},
        {{}, {}},
        {{{}, {}}, {-1, -1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ha::maxScoreAssignment(c.scores), c.expected);
    }
}

TEST(HungarianAssignmentTest, InputItCannotReadIsRefused) {
    const std::vector<std::int64_t> three = {1, 2, 3};
    // Two rows need four costs, and three were given.
    EXPECT_THROW(ha::solve(three, 2), std::invalid_argument);
    EXPECT_THROW(ha::solve(three, -1), std::invalid_argument);
    // The square of this n is 2^64, which wraps to 0 in 64 bits, so a plain size check could not
    // be relied on.
    EXPECT_THROW(ha::solve(three, std::int64_t{1} << 32), std::invalid_argument);
    // The solver's infinity is reserved and may not appear as a cost.
    EXPECT_THROW(ha::solve(std::vector<std::int64_t>{ha::infinity}, 1), std::invalid_argument);
    EXPECT_THROW(ha::maxScoreAssignment({{0.1, 0.2}, {0.3}}), std::invalid_argument);
    // A cost in millionths beyond the solver's range, never an undefined conversion.
    EXPECT_THROW(ha::maxScoreAssignment({{1e300, -1e300}}), std::invalid_argument);
    // In millionths this is 3e18, which a 64-bit integer could still hold; the solver's range is
    // narrower than the type.
    EXPECT_THROW(ha::maxScoreAssignment({{3e12, 0}}), std::invalid_argument);
}

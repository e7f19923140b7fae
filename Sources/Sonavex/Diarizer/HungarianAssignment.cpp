/*
 * Finds the best one-to-one pairing of rows and columns. maxScoreAssignment() turns scores into
 * integer costs, pads them to a square and passes them to solve(), then drops the pairings that
 * fall on padding. solve() adds one row at a time and reroutes earlier pairings when that lowers
 * the total. Working in integers keeps the comparisons and potentials exact.
 */
#include "Sonavex/Diarizer/HungarianAssignment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex::HungarianAssignment {

std::vector<std::int64_t> solve(std::span<const std::int64_t> costSquare, std::int64_t n) {
    if (n < 0) {
        throw std::invalid_argument("an assignment of " + std::to_string(n) + " rows");
    }
    if (n == 0) {
        return {};
    }
    const auto square = ConfigChecks::checkedProduct({n, n});
    if (!square || static_cast<std::uint64_t>(*square) > costSquare.size()) {
        throw std::invalid_argument("a cost matrix of " + std::to_string(n) + " x " +
                                    std::to_string(n) + " needs more than " +
                                    std::to_string(costSquare.size()) + " costs");
    }
    const std::int64_t needed = *square;
    for (std::int64_t i = 0; i < needed; ++i) {
        const std::int64_t cost = costSquare[static_cast<std::size_t>(i)];
        // `infinity` marks a column not reached yet. If every cost of the first row were that
        // large, no column would be chosen and the search would stay at column 0.
        if (cost >= infinity || cost <= -infinity) {
            throw std::invalid_argument("the cost " + std::to_string(cost) +
                                        " reaches the solver's infinity");
        }
    }
    // Rows and columns count from 1 here, leaving 0 free as a marker: p[j] is the row paired with
    // column j, or 0 if it is free, and way[j] is the column from which j was reached.
    const auto size = static_cast<std::size_t>(n) + 1;
    const auto cost = [&](std::size_t row, std::size_t column) {
        return costSquare[(row - 1) * static_cast<std::size_t>(n) + (column - 1)];
    };
    std::vector<std::int64_t> u(size, 0);
    std::vector<std::int64_t> v(size, 0);
    std::vector<std::size_t> p(size, 0);
    std::vector<std::size_t> way(size, 0);
    std::vector<std::int64_t> minv(size);
    std::vector<char> used(size);
    for (std::size_t i = 1; i < size; ++i) {
        // The new row is parked in the imaginary column 0, from which the search for a free column
        // starts.
        p[0] = i;
        std::size_t j0 = 0;
        std::fill(minv.begin(), minv.end(), infinity);
        std::fill(used.begin(), used.end(), false);
        do {
            used[j0] = true;
            const std::size_t i0 = p[j0];
            std::int64_t delta = infinity;
            std::size_t j1 = 0;
            for (std::size_t j = 1; j < size; ++j) {
                if (used[j]) {
                    continue;
                }
                const std::int64_t current = cost(i0, j) - u[i0] - v[j];
                // Both comparisons strict: among equal values the lowest column wins.
                if (current < minv[j]) {
                    minv[j] = current;
                    way[j] = j0;
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            // Shifting the potentials by `delta` keeps the reduced cost of existing pairs at zero
            // and brings that of the nearest new column to zero. The unused entries of minv drop
            // by the same amount, so they need not be computed afresh.
            for (std::size_t k = 0; k < size; ++k) {
                if (used[k]) {
                    u[p[k]] += delta;
                    v[k] -= delta;
                } else {
                    minv[k] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        // Walks back from the free column and gives each column the row of its predecessor. For
        // the costs {1, 2; 1, 3}, row 1 first takes column 1; row 2 then pushes it to column 2,
        // for a total of 3 instead of 4.
        do {
            const std::size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<std::int64_t> assignment(static_cast<std::size_t>(n), -1);
    for (std::size_t j = 1; j < size; ++j) {
        if (p[j] != 0) {
            assignment[p[j] - 1] = static_cast<std::int64_t>(j - 1);
        }
    }
    return assignment;
}

std::vector<std::int64_t> maxScoreAssignment(const std::vector<std::vector<double>>& scores) {
    if (scores.empty()) {
        return {};
    }
    const std::size_t rows = scores.size();
    const std::size_t columns = scores.front().size();
    for (const auto& row : scores) {
        if (row.size() != columns) {
            throw std::invalid_argument("score rows of " + std::to_string(columns) + " and " +
                                        std::to_string(row.size()) + " values");
        }
    }
    if (columns == 0) {
        return std::vector<std::int64_t>(rows, -1);
    }
    // Infinities and NaN are left out, as one of them would spoil every difference taken from
    // `best`.
    double best = -std::numeric_limits<double>::infinity();
    double lowest = std::numeric_limits<double>::infinity();
    for (const auto& row : scores) {
        for (const double score : row) {
            if (std::isfinite(score)) {
                best = std::max(best, score);
                lowest = std::min(lowest, score);
            }
        }
    }
    const bool anyFinite = std::isfinite(best);
    best = anyFinite ? best : 0;
    // With finite scores from 0.2 to 0.9 the fallback is -0.8, which costs 1,700,000 against
    // 700,000 for the lowest finite score.
    const double fallback = anyFinite ? lowest - 1 : -1;

    const std::size_t n = std::max(rows, columns);
    // Padding cells cost 0. A full pairing uses each padded row or column exactly once, so they
    // add the same amount to every choice and do not sway it.
    std::vector<std::int64_t> costs(n * n, 0);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            const double score = std::isfinite(scores[r][c]) ? scores[r][c] : fallback;
            // Halves away from zero; checked before the conversion, which would be undefined
            // beyond the integer range.
            const double scaled = std::round((best - score) * scoreScale);
            // Written as a negated comparison so that NaN is refused along with values that are
            // too large.
            if (!(std::fabs(scaled) < static_cast<double>(infinity))) {
                throw std::invalid_argument("the score " + std::to_string(scores[r][c]) +
                                            " is too far from the best one to assign");
            }
            costs[r * n + c] = static_cast<std::int64_t>(scaled);
        }
    }
    const auto assignment = solve(costs, static_cast<std::int64_t>(n));
    std::vector<std::int64_t> result(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // A column beyond the real ones is padding: with 3 rows and 2 columns, the row given
        // column 2 gets -1.
        result[r] = assignment[r] < static_cast<std::int64_t>(columns) ? assignment[r] : -1;
    }
    return result;
}

}  // namespace sonavex::HungarianAssignment

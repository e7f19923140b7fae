#pragma once

#include <algorithm>
#include <cstddef>
#include <ranges>
#include <vector>

namespace sonavex {

// One aligned run of two sequences.
struct SequenceMatch {
    int leftStartIndex = 0;
    int rightStartIndex = 0;
    int length = 0;
    bool operator==(const SequenceMatch&) const = default;
};

struct SequenceMatcher {
    SequenceMatcher() = delete;

    // Aligns two sequences along a longest common subsequence under `matcher(leftElement,
    // rightElement)` and returns the matched positions by increasing index, each a match of
    // length 1. Walking back from the ends, a tie between dropping the left or the right
    // element drops the right one.
    //
    // The matcher must answer the same for the same pair every time: it is asked again on the
    // way back. Time and memory grow with the product of the lengths; meant for short overlaps.
    template <std::ranges::random_access_range Left, std::ranges::random_access_range Right,
              typename Matcher>
    static std::vector<SequenceMatch> findLongestCommonSubsequence(const Left& left,
                                                                   const Right& right,
                                                                   Matcher&& matcher) {
        const auto m = static_cast<std::size_t>(std::ranges::distance(left));
        const auto n = static_cast<std::size_t>(std::ranges::distance(right));
        const auto leftAt = [&](std::size_t i) -> decltype(auto) {
            return std::ranges::begin(left)[static_cast<std::ptrdiff_t>(i)];
        };
        const auto rightAt = [&](std::size_t j) -> decltype(auto) {
            return std::ranges::begin(right)[static_cast<std::ptrdiff_t>(j)];
        };
        // lengths[i * (n + 1) + j]: the longest common subsequence of the first i left and the
        // first j right elements.
        std::vector<int> lengths((m + 1) * (n + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> int& {
            return lengths[i * (n + 1) + j];
        };
        for (std::size_t i = 1; i <= m; ++i) {
            for (std::size_t j = 1; j <= n; ++j) {
                at(i, j) = matcher(leftAt(i - 1), rightAt(j - 1))
                               ? at(i - 1, j - 1) + 1
                               : std::max(at(i - 1, j), at(i, j - 1));
            }
        }

        std::vector<SequenceMatch> matches;
        std::size_t i = m;
        std::size_t j = n;
        while (i > 0 && j > 0) {
            if (matcher(leftAt(i - 1), rightAt(j - 1))) {
                matches.push_back({static_cast<int>(i - 1), static_cast<int>(j - 1), 1});
                --i;
                --j;
            } else if (at(i, j - 1) < at(i - 1, j)) {
                --i;
            } else {
                --j;
            }
        }
        return {matches.rbegin(), matches.rend()};
    }
};

}  // namespace sonavex

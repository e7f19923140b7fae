#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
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

    // The longest run, of at least 2 and at most `maxOverlap` elements, with which `previous`
    // ends and `current` begins, compared pairwise by `matcher(previousElement,
    // currentElement)`. A single shared element never counts: one token repeated across a
    // seam is as likely a new word as a repeat.
    template <std::ranges::random_access_range Previous, std::ranges::random_access_range Current,
              typename Matcher>
    static std::optional<SequenceMatch> findSuffixPrefixMatch(const Previous& previous,
                                                              const Current& current,
                                                              int maxOverlap, Matcher&& matcher) {
        const auto previousCount = static_cast<std::ptrdiff_t>(std::ranges::distance(previous));
        const auto currentCount = static_cast<std::ptrdiff_t>(std::ranges::distance(current));
        const std::ptrdiff_t longest =
            std::min({previousCount, currentCount, static_cast<std::ptrdiff_t>(maxOverlap)});
        for (std::ptrdiff_t length = longest; length >= 2; --length) {
            const std::ptrdiff_t leftStart = previousCount - length;
            if (runsMatch(previous, leftStart, current, 0, length, matcher)) {
                return SequenceMatch{static_cast<int>(leftStart), 0, static_cast<int>(length)};
            }
        }
        return std::nullopt;
    }

    // A run of at least 2 elements that occurs both among the last `maxSearchLength` elements
    // of `previous` and in `current` starting at one of its first `boundarySearchFrames`
    // positions. Longer runs win, then earlier starts in `previous`, then earlier starts in
    // `current`. Nothing is found when either side has fewer than 2 elements, and a
    // `maxSearchLength` below 2 or a `boundarySearchFrames` below 1 leaves nothing to try.
    template <std::ranges::random_access_range Previous, std::ranges::random_access_range Current,
              typename Matcher>
    static std::optional<SequenceMatch> findBoundedSubstringMatch(const Previous& previous,
                                                                  const Current& current,
                                                                  int maxSearchLength,
                                                                  int boundarySearchFrames,
                                                                  Matcher&& matcher) {
        const auto previousCount = static_cast<std::ptrdiff_t>(std::ranges::distance(previous));
        const auto currentCount = static_cast<std::ptrdiff_t>(std::ranges::distance(current));
        if (previousCount < 2 || currentCount < 2) {
            return std::nullopt;
        }
        const auto searchLength = static_cast<std::ptrdiff_t>(maxSearchLength);
        const std::ptrdiff_t lowestLeftStart =
            std::max<std::ptrdiff_t>(0, previousCount - std::max<std::ptrdiff_t>(searchLength, 0));
        for (std::ptrdiff_t length = std::min(currentCount, searchLength); length >= 2; --length) {
            const std::ptrdiff_t rightStarts = std::min(
                currentCount - length + 1, static_cast<std::ptrdiff_t>(boundarySearchFrames));
            for (std::ptrdiff_t left = lowestLeftStart; left <= previousCount - length; ++left) {
                for (std::ptrdiff_t right = 0; right < rightStarts; ++right) {
                    if (runsMatch(previous, left, current, right, length, matcher)) {
                        return SequenceMatch{static_cast<int>(left), static_cast<int>(right),
                                             static_cast<int>(length)};
                    }
                }
            }
        }
        return std::nullopt;
    }

  private:
    template <typename Previous, typename Current, typename Matcher>
    static bool runsMatch(const Previous& previous, std::ptrdiff_t leftStart,
                          const Current& current, std::ptrdiff_t rightStart, std::ptrdiff_t length,
                          Matcher& matcher) {
        const auto left = std::ranges::begin(previous) + leftStart;
        const auto right = std::ranges::begin(current) + rightStart;
        for (std::ptrdiff_t k = 0; k < length; ++k) {
            if (!matcher(left[k], right[k])) {
                return false;
            }
        }
        return true;
    }
};

}  // namespace sonavex

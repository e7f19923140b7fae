// The two overlap searches with which a new window's tokens are matched against the output
// before them: a run at the very seam, and a run a little way into the new window.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/TokenDeduplication/SequenceMatcher.h"

using sonavex::SequenceMatch;
using sonavex::SequenceMatcher;

namespace {

const auto equal = [](char left, char right) { return left == right; };

std::optional<SequenceMatch> suffixPrefix(const std::string& previous, const std::string& current,
                                          int maxOverlap) {
    return SequenceMatcher::findSuffixPrefixMatch(previous, current, maxOverlap, equal);
}

std::optional<SequenceMatch> bounded(const std::string& previous, const std::string& current,
                                     int maxSearchLength, int boundarySearchFrames) {
    return SequenceMatcher::findBoundedSubstringMatch(previous, current, maxSearchLength,
                                                      boundarySearchFrames, equal);
}

}  // namespace

TEST(SequenceMatcherOverlapTest, SuffixPrefixFindsTheLongestRunOfAtLeastTwo) {
    struct Case {
        const char* previous;
        const char* current;
        int maxOverlap;
        std::optional<SequenceMatch> match;
    };
    const Case cases[] = {
        {"ABCD", "CDE", 12, SequenceMatch{2, 0, 2}},
        // The longest run wins over a shorter one that also fits.
        {"ABAB", "ABABX", 12, SequenceMatch{0, 0, 4}},
        {"XABAB", "ABX", 12, SequenceMatch{3, 0, 2}},
        // A single shared element is no overlap.
        {"ABC", "CD", 12, std::nullopt},
        // The run must sit at the very end of `previous` and the very start of `current`.
        {"ABCDX", "CD", 12, std::nullopt},
        {"ABCD", "XCD", 12, std::nullopt},
        // The overlap limit bounds the run.
        {"ABCD", "ABCD", 3, std::nullopt},
        {"ABCD", "BCDX", 3, SequenceMatch{1, 0, 3}},
        {"ABCD", "CDX", 1, std::nullopt},
        {"", "AB", 12, std::nullopt},
        {"AB", "", 12, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.previous) + " / " + c.current);
        EXPECT_EQ(suffixPrefix(c.previous, c.current, c.maxOverlap), c.match);
    }
}

TEST(SequenceMatcherOverlapTest, BoundedSearchPrefersLongRunsThenEarlyStarts) {
    struct Case {
        const char* previous;
        const char* current;
        int maxSearchLength;
        int boundarySearchFrames;
        std::optional<SequenceMatch> match;
    };
    const Case cases[] = {
        // [7, 8] of the earlier tokens one place into the new ones.
        {"5678", "3789", 4, 20, SequenceMatch{2, 1, 2}},
        // A longer run later in `current` beats a shorter one at its start.
        {"ABCDE", "BCXBCDE", 5, 20, SequenceMatch{1, 3, 4}},
        // Equal lengths: the earliest start in `previous`, then in `current`.
        {"ABXAB", "QABAB", 5, 20, SequenceMatch{0, 1, 2}},
        {"ABAB", "ZZABAB", 4, 20, SequenceMatch{0, 2, 4}},
        // Only the last `maxSearchLength` elements of `previous` are searched.
        {"ABCDEF", "ABQ", 4, 20, std::nullopt},
        {"ABCDEF", "CDQ", 4, 20, SequenceMatch{2, 0, 2}},
        // Only the first `boundarySearchFrames` starts in `current` are tried.
        {"ABCD", "XXXCD", 4, 3, std::nullopt},
        {"ABCD", "XXXCD", 4, 4, SequenceMatch{2, 3, 2}},
        {"ABCD", "CD", 4, 0, std::nullopt},
        {"ABCD", "CD", 4, -1, std::nullopt},
        // Too short on either side, or a search length below 2.
        {"A", "AB", 4, 20, std::nullopt},
        {"AB", "A", 4, 20, std::nullopt},
        {"AB", "AB", 1, 20, std::nullopt},
        {"AB", "AB", -3, 20, std::nullopt},
        {"AB", "CD", 2, 20, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.previous) + " / " + c.current);
        EXPECT_EQ(bounded(c.previous, c.current, c.maxSearchLength, c.boundarySearchFrames),
                  c.match);
    }
}

TEST(SequenceMatcherOverlapTest, BothSearchesCompareWithTheCallersMatcher) {
    struct Token {
        int id;
        int frame;
    };
    // Same id within two frames.
    const auto near = [](const Token& a, const Token& b) {
        return a.id == b.id && a.frame - b.frame <= 2 && b.frame - a.frame <= 2;
    };
    const std::vector<Token> previous = {{5, 10}, {6, 11}, {7, 12}};
    const std::vector<Token> closeBy = {{6, 12}, {7, 13}, {8, 14}};
    const std::vector<Token> farAway = {{6, 30}, {7, 31}, {8, 32}};

    EXPECT_EQ(SequenceMatcher::findSuffixPrefixMatch(previous, closeBy, 12, near),
              (SequenceMatch{1, 0, 2}));
    EXPECT_EQ(SequenceMatcher::findSuffixPrefixMatch(previous, farAway, 12, near), std::nullopt);
    EXPECT_EQ(SequenceMatcher::findBoundedSubstringMatch(previous, closeBy, 3, 20, near),
              (SequenceMatch{1, 0, 2}));
    EXPECT_EQ(SequenceMatcher::findBoundedSubstringMatch(previous, farAway, 3, 20, near),
              std::nullopt);
}

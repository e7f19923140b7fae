#include "Sonavex/ASR/Parakeet/TokenDeduplication/SequenceMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sonavex::SequenceMatch;
using sonavex::SequenceMatcher;

namespace {

const auto sameCharacter = [](char left, char right) { return left == right; };

std::vector<SequenceMatch> align(const std::string& left, const std::string& right) {
    return SequenceMatcher::findLongestCommonSubsequence(left, right, sameCharacter);
}

}  // namespace

TEST(SequenceMatcherTest, ReturnsMatchedPositionsInOrderEachOfLengthOne) {
    struct Case {
        const char* left;
        const char* right;
        std::vector<SequenceMatch> matches;
    };
    const Case cases[] = {
        {"ABCD", "BD", {{1, 0, 1}, {3, 1, 1}}},
        // Neighbouring matches stay separate.
        {"XABC", "ABCY", {{1, 0, 1}, {2, 1, 1}, {3, 2, 1}}},
        {"ABC", "XYZ", {}},
        // Ties: the walk back drops the right element, so the B's pair up, not the A's.
        {"AB", "BA", {{1, 0, 1}}},
        {"AAB", "BAA", {{0, 1, 1}, {1, 2, 1}}},
        {"", "A", {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.left) + " / " + testCase.right);
        EXPECT_EQ(align(testCase.left, testCase.right), testCase.matches);
    }
}

TEST(SequenceMatcherTest, UsesTheCallersMatcherAcrossElementTypes) {
    struct Token {
        int id;
        double start;
    };
    // Tokens of two overlapping chunks match on their id whatever their times.
    const std::vector<Token> left = {{5, 0.0}, {7, 0.1}, {9, 0.2}, {11, 0.3}};
    const std::vector<Token> right = {{9, 1.2}, {11, 1.3}, {13, 1.4}};
    int calls = 0;
    const auto matches = SequenceMatcher::findLongestCommonSubsequence(
        left, right, [&calls](const Token& a, const Token& b) {
            ++calls;
            return a.id == b.id;
        });
    EXPECT_EQ(matches, (std::vector<SequenceMatch>{{2, 0, 1}, {3, 1, 1}}));
    EXPECT_GE(calls, 12);  // every pair of the table, then again on the walk back
}

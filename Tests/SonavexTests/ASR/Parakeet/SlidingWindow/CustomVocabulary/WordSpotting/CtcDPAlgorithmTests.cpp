// The keyword-spotting dynamic programme on small hand-made log-probability tables.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "LogProbTable.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcDPAlgorithm.h"
#include "TestSupport/NonFiniteValues.h"

using sonavex::CtcDPAlgorithm;
using sonavex::CtcLogProbs;
using sonavex::tests::LogProbTable;
using Hit = CtcDPAlgorithm::Hit;
using Symbol = CtcDPAlgorithm::ExpandedSymbol;

namespace {

// The value a table cell holds when no path reaches it, as in row 0 of the token column below. It
// is finite, so it can be summed without becoming infinite, but dividing it by a token count gives
// a larger number. The tests further down therefore check that it is turned into negative infinity
// before it is used as a score.
constexpr float impossible = -std::numeric_limits<float>::max();
using testsupport::floatInfinity;

// Writes each hit as score, start frame and end frame, so that a failed expectation shows the
// whole list.
std::string describe(const std::vector<Hit>& hits) {
    std::string text = "[";
    for (const auto& hit : hits) {
        text += "(" + std::to_string(hit.score) + ", " + std::to_string(hit.startFrame) + ", " +
                std::to_string(hit.endFrame) + ")";
    }
    return text + "]";
}

}  // namespace

// A sequence of n ids expands to 2n + 1 symbols, with a blank at both ends and between neighbours;
// an empty sequence still gives one blank. Only -1 stands for the wildcard: -2 stays a token, both
// in the expansion and in the count.
TEST(CtcDPAlgorithmTest, TokensAreInterleavedWithBlanksAndMinusOneIsAWildcard) {
    struct Case {
        std::vector<int> tokens;
        std::vector<Symbol> expected;
    };
    const auto b = Symbol::blank();
    const std::vector<Case> cases = {
        {{}, {b}},
        {{5}, {b, Symbol::token(5), b}},
        {{5, -1, 7}, {b, Symbol::token(5), b, Symbol::wildcard(), b, Symbol::token(7), b}},
        {{-2, 0}, {b, Symbol::token(-2), b, Symbol::token(0), b}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CtcDPAlgorithm::buildExpandedSequence(c.tokens), c.expected);
    }
    // This count is what a path's sum is divided by. It is 0 for an empty or all-wildcard
    // sequence, so the scoring needs a floor of one, which a later case checks.
    EXPECT_EQ(CtcDPAlgorithm::nonWildcardCount(std::vector<int>{}), 0);
    EXPECT_EQ(CtcDPAlgorithm::nonWildcardCount(std::vector<int>{-1, -1}), 0);
    EXPECT_EQ(CtcDPAlgorithm::nonWildcardCount(std::vector<int>{1, -1, 2}), 2);
    EXPECT_EQ(CtcDPAlgorithm::nonWildcardCount(std::vector<int>{-2}), 1);
}

// Row t covers the first t frames and column i the first i tokens, so three frames and one token
// need a 4 by 2 table. Column 0 is 0 in every row, which lets a path begin at any frame without
// paying for the frames before it.
TEST(CtcDPAlgorithmTest, TheTablesHoldTheBestPathItsStartAndItsLastEmission) {
    // Token 0 and the blank (1) over three frames.
    const LogProbTable table =
        LogProbTable(3, 2, 0).row(0, {-1.0f, -2.0f}).row(1, {-3.0f, -0.5f}).row(2, {-0.25f, -4.0f});

    const auto tables = CtcDPAlgorithm::fillDPTable(table, std::vector<int>{0}, 1);

    ASSERT_EQ(tables.dp.rows(), 4u);
    ASSERT_EQ(tables.dp.columns(), 2u);
    // Row 1: the token at frame 0. Row 2: better to keep that token and add a blank than to
    // take the token again at frame 1. Row 3: the token at frame 2 alone.
    const std::vector<float> dp = {0, impossible, 0, -1.0f, 0, -1.5f, 0, -0.25f};
    // The frame at which the cell's best path starts. It becomes 2 in the last row because a fresh
    // start at frame 2 costs -0.25, while carrying on from row 2 with the token would cost -1.5 -
    // 0.25 = -1.75.
    const std::vector<int> backtrack = {0, 0, 0, 0, 0, 0, 0, 2};
    // One past the last frame in which the path emitted a token. Row 2 ends in a blank, so it
    // keeps the 1 of row 1; this is how trailing blanks stay out of a hit's end frame.
    const std::vector<int> lastMatch = {0, 0, 0, 1, 0, 1, 0, 3};
    for (std::size_t t = 0; t < 4; ++t) {
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE("row " + std::to_string(t) + ", column " + std::to_string(i));
            // Exact comparison is fine here: the inputs and their sums are multiples of 0.25,
            // which a float holds without rounding.
            EXPECT_EQ(tables.dp(t, i), dp[t * 2 + i]);
            EXPECT_EQ(tables.backtrack(t, i), backtrack[t * 2 + i]);
            EXPECT_EQ(tables.lastMatch(t, i), lastMatch[t * 2 + i]);
        }
    }

    // Without tokens only the starting column is left, and it is zero in every row.
    const auto empty = CtcDPAlgorithm::fillDPTable(table, std::vector<int>{}, 1);
    ASSERT_EQ(empty.dp.rows(), 4u);
    ASSERT_EQ(empty.dp.columns(), 1u);
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(empty.dp(t, 0), 0.0f);
        EXPECT_EQ(empty.backtrack(t, 0), 0);
    }
}

TEST(CtcDPAlgorithmTest, AOneTokenTermIsFoundInItsRunOfFrames) {
    struct Case {
        const char* name;
        float tokenInRun;
        Hit expected;
    };
    // Token 0 holds `tokenInRun` at frames 10 to 12 and the blank (1) 0 everywhere else; the
    // other of the two is -100.
    for (const auto& c : {
             // At 0 per frame, staying in the token is free, so the hit covers the whole run. The
             // end is 13 and not 16, although the free blanks after the run keep the score at 0 up
             // to the last frame.
             Case{"certain", 0.0f, {0.0f, 10, 13}},
             // The path enters the token as late as it can.
             Case{"less than certain", -1.0f, {-1.0f, 12, 13}},
         }) {
        // At -1 per frame, holding the token from frame 10 to 12 would sum to -3, and a blank
        // inside the run costs -100. Starting afresh at frame 12 costs only -1, hence the
        // one-frame hit.
        SCOPED_TRACE(c.name);
        const LogProbTable table = LogProbTable(16, 2, 0)
                                       .set(0, 0, 16, -100)
                                       .set(0, 10, 13, c.tokenInRun)
                                       .set(1, 10, 13, -100);

        const auto hits =
            CtcDPAlgorithm::ctcWordSpotMultiple(table, std::vector<int>{0}, -15.0f, true, 1);

        EXPECT_EQ(hits, std::vector<Hit>{c.expected}) << describe(hits);
    }
}

TEST(CtcDPAlgorithmTest, ScoresArePerTokenAndWildcardsAreFreeAndUncounted) {
    struct Case {
        const char* name;
        LogProbTable table;
        std::vector<int> tokens;
        // The best path's sum divided by the number of tokens that are not wildcards, and by at
        // least one. Adjacent tokens around a wildcard force one of the three symbols onto a poor
        // frame: (-1 - 100) / 2 = -50.5. Two wildcards are free themselves but, like any repeated
        // symbol, need a blank between them, which costs -100 here and is divided by one.
        float expected;
    };
    // Tokens 0, 1 and 2, the blank 3.
    const std::vector<Case> cases = {
        {"three tokens whose path sums to -9",
         LogProbTable(8, 4, -100).set(3, 0, 8, 0).set(0, 1, -3).set(1, 3, -3).set(2, 5, -3),
         {0, 1, 2},
         -3.0f},
        {"a wildcard spans the frames between two tokens",
         LogProbTable(8, 4, -100).set(0, 1, -1).set(1, 5, -1),
         {0, -1, 1},
         -1.0f},
        {"a wildcard needs a frame of its own",
         LogProbTable(8, 4, -100).set(0, 1, -1).set(1, 2, -1),
         {0, -1, 1},
         -50.5f},
        {"wildcards alone are divided by one", LogProbTable(4, 4, -100), {-1, -1}, -100.0f},
        {"a repeated token needs a blank between",
         LogProbTable(6, 4, -100).set(3, 0, 6, 0).set(2, 1, 5, 0).set(3, 1, 5, -100),
         {2, 2},
         -50.0f},
        {"a blank frame between a repeated token",
         LogProbTable(6, 4, -100).set(3, 0, 6, 0).set(2, 1, 0).set(2, 3, 0),
         {2, 2},
         0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CtcLogProbs& rows = c.table;
        const auto span =
            CtcDPAlgorithm::bestMatchInWindow(rows, c.tokens, 0, static_cast<int>(rows.size()), 3);
        EXPECT_FLOAT_EQ(span.score, c.expected);
        // The threshold lies below every expected score, so each case must yield a hit, and the
        // spotting has to agree with the window search on the same table.
        const auto hits = CtcDPAlgorithm::ctcWordSpotMultiple(rows, c.tokens, -200.0f, true, 3);
        // Stops the test here, since calling front() on an empty vector is undefined.
        ASSERT_FALSE(hits.empty());
        EXPECT_FLOAT_EQ(hits.front().score, c.expected) << describe(hits);
    }
}

TEST(CtcDPAlgorithmTest, ABlankOutsideTheRowCostsNothing) {
    // Token 0 at frames 0 and 2; frame 1 is poor for everything in the row.
    const LogProbTable table = LogProbTable(3, 2, -100).set(0, 0, 0).set(0, 2, 0);
    // The repeated token forces a blank into frame 1. Blank id 5 is beyond the two columns and
    // adds 0; blank id 1 is in the row and adds -100, which over two tokens gives -50.
    const std::vector<int> tokens = {0, 0};

    EXPECT_FLOAT_EQ(CtcDPAlgorithm::bestMatchInWindow(table, tokens, 0, 3, 5).score, 0.0f);
    EXPECT_FLOAT_EQ(CtcDPAlgorithm::bestMatchInWindow(table, tokens, 0, 3, 1).score, -50.0f);
}

TEST(CtcDPAlgorithmTest, ATokenIdOutsideARowIsImpossibleInThatFrameOnly) {
    // Rows of different lengths: id 3 exists in frames 0 and 2 only.
    CtcLogProbs rows = {{-100, -100, -100, -1, -100}, {-1, -1}, {-100, -100, -100, -100, 0}};

    // Missing ids are treated in opposite ways: a missing token blocks the frame, a missing blank
    // is free. Frame 1 has neither id 3 nor id 4, so the token cannot be placed there, yet the
    // path can pass through it.
    const auto span = CtcDPAlgorithm::bestMatchInWindow(rows, std::vector<int>{3}, 0, 3, 4);

    // The token at frame 0, then blanks, which cost nothing where the row has no blank.
    EXPECT_EQ(span, (Hit{-1.0f, 0, 1}));
}

// A token sequence without any path through the frames scores negative infinity, never the
// stand-in for "no path" divided by the token count, which a low enough threshold or a
// comparison with another poor score would accept.
TEST(CtcDPAlgorithmTest, ASequenceWithoutAPathScoresMinusInfinityAndIsNeverAHit) {
    struct Case {
        const char* name;
        CtcLogProbs rows;
        std::vector<int> tokens;
        int blankId;
    };
    const std::vector<Case> cases = {
        {"a repeated token with no frame for the blank between", LogProbTable(2, 4, -1), {2, 2}, 3},
        {"a token id beyond the row", LogProbTable(5, 4, -1), {1, 9}, 3},
        {"a negative id that is no wildcard", LogProbTable(5, 4, -1), {-3}, 3},
        {"rows too short for the id", LogProbTable(4, 2, -1), {2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int frames = static_cast<int>(c.rows.size());
        for (const float minScore :
             {-15.0f, impossible, std::numeric_limits<float>::lowest(), -floatInfinity}) {
            for (const bool merge : {false, true}) {
                const auto hits = CtcDPAlgorithm::ctcWordSpotMultiple(c.rows, c.tokens, minScore,
                                                                      merge, c.blankId);
                EXPECT_TRUE(hits.empty()) << minScore << " " << describe(hits);
            }
        }
        // The span is empty and sits at the start of the window, so callers get valid frame
        // numbers even without a match.
        const auto span = CtcDPAlgorithm::bestMatchInWindow(c.rows, c.tokens, 0, frames, c.blankId);
        EXPECT_EQ(span.score, -floatInfinity);
        EXPECT_EQ(span.startFrame, 0);
        EXPECT_EQ(span.endFrame, 0);
        const auto tables = CtcDPAlgorithm::fillDPTable(c.rows, c.tokens, c.blankId);
        EXPECT_EQ(CtcDPAlgorithm::perTokenScore(
                      tables.dp(static_cast<std::size_t>(frames), c.tokens.size()),
                      static_cast<int>(c.tokens.size())),
                  -floatInfinity);
    }
    // However poor, a sequence with a path scores above one without.
    const auto poor = CtcDPAlgorithm::bestMatchInWindow(LogProbTable(5, 4, -1000),
                                                        std::vector<int>{1, 2}, 0, 5, 3);
    // Two token frames at -1000 each sum to -2000, and two tokens bring that back to -1000.
    EXPECT_FLOAT_EQ(poor.score, -1000.0f);
}

TEST(CtcDPAlgorithmTest, ATermLongerThanTheFramesHasNoHitAndNoSpanScore) {
    // Every entry is 0, the best possible score, so only the lack of a third frame can prevent a
    // match.
    const LogProbTable table(2, 4, 0);
    const std::vector<int> tokens = {0, 1, 2};

    EXPECT_TRUE(
        CtcDPAlgorithm::ctcWordSpotMultiple(table, tokens, -floatInfinity, true, 3).empty());
    // An empty term needs its own check: its table column is all zeros, which would otherwise beat
    // any negative threshold.
    EXPECT_TRUE(
        CtcDPAlgorithm::ctcWordSpotMultiple(table, std::vector<int>{}, -15, true, 3).empty());
    EXPECT_TRUE(CtcDPAlgorithm::ctcWordSpotMultiple(CtcLogProbs{}, tokens, -15, true, 3).empty());

    struct Case {
        int start;
        int end;
        Hit expected;
    };
    // The window is first clamped to the two frames, and the empty span then lies at the clamped
    // start: -4 becomes 0, while 1 to 10 keeps its 1. A reversed window, 2 to 1, counts as empty.
    for (const auto& c :
         {Case{0, 2, {-floatInfinity, 0, 0}}, Case{-4, 9, {-floatInfinity, 0, 0}},
          Case{1, 10, {-floatInfinity, 1, 1}}, Case{2, 1, {-floatInfinity, 2, 2}}}) {
        EXPECT_EQ(CtcDPAlgorithm::bestMatchInWindow(table, tokens, c.start, c.end, 3), c.expected)
            << c.start << " to " << c.end;
    }
    EXPECT_EQ(CtcDPAlgorithm::bestMatchInWindow(table, std::vector<int>{}, 0, 2, 3),
              (Hit{-floatInfinity, 0, 0}));
}

TEST(CtcDPAlgorithmTest, ASpanIsScoredInItsWindowWithFramesCountedInTheWhole) {
    // Token 0 at frame 8; the blank (2) is free everywhere.
    const LogProbTable table = LogProbTable(20, 3, -100).set(2, 0, 20, 0).set(0, 8, 0);
    const std::vector<int> tokens = {0};
    struct Case {
        const char* name;
        int start;
        int end;
        Hit expected;
    };
    // After the token, each frame from 9 on costs the same -100, and the earliest of these equal
    // spans is expected. Its start is reported as 9, not as 0 within the window.
    const std::vector<Case> cases = {
        {"around the token", 5, 15, {0.0f, 8, 9}},
        {"clamped to the frames there are", -3, 99, {0.0f, 8, 9}},
        {"after the token", 9, 20, {-100.0f, 9, 10}},
        {"an empty window", 8, 8, {-floatInfinity, 8, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CtcDPAlgorithm::bestMatchInWindow(table, tokens, c.start, c.end, 2), c.expected);
    }
}

TEST(CtcDPAlgorithmTest, LocalMaximaAboveTheThresholdAreHits) {
    // Token 0 alone in frame 3 (-1) and in frame 9 (-10); everything else is poor.
    const LogProbTable table = LogProbTable(14, 2, -100).set(0, 3, -1).set(0, 9, -10);
    const std::vector<int> tokens = {0};

    // Both peaks pass -20, only the first passes -5, and neither passes -0.5. Merging is off so
    // that the peaks are seen as found, in order of time.
    EXPECT_EQ(CtcDPAlgorithm::ctcWordSpotMultiple(table, tokens, -20, false, 1),
              (std::vector<Hit>{{-1, 3, 4}, {-10, 9, 10}}));
    EXPECT_EQ(CtcDPAlgorithm::ctcWordSpotMultiple(table, tokens, -5, false, 1),
              (std::vector<Hit>{{-1, 3, 4}}));
    EXPECT_TRUE(CtcDPAlgorithm::ctcWordSpotMultiple(table, tokens, -0.5f, false, 1).empty());
}

TEST(CtcDPAlgorithmTest, HitsThatTouchOrOverlapMergeAndOthersStayApart) {
    // Tokens 0 then 1, the blank 2; everything not set is poor.
    struct Case {
        const char* name;
        LogProbTable table;
        std::vector<Hit> unmerged;
        // End frames are exclusive, so hits touch when one ends at the frame where the next
        // starts: 2 to 10 and 10 to 12 join, 2 to 10 and 11 to 13 do not. The better score
        // supplies both score and start, so a weaker first hit loses its frames: -1 at 8 to 10
        // followed by 0 at 10 to 12 leaves 10 to 12.
        std::vector<Hit> merged;
    };
    const std::vector<Case> cases = {
        {"touching, equal scores: the earlier start",
         LogProbTable(14, 3, -100).set(0, 2, 6, 0).set(1, 6, 10, 0).set(0, 10, 0).set(1, 11, 0),
         {{0, 2, 10}, {0, 10, 12}},
         {{0, 2, 12}}},
        {"touching, the later scores higher: its start",
         LogProbTable(14, 3, -100).set(0, 8, -1).set(1, 9, -1).set(0, 10, 0).set(1, 11, 0),
         {{-1, 8, 10}, {0, 10, 12}},
         {{0, 10, 12}}},
        {"a frame apart",
         LogProbTable(15, 3, -100).set(0, 2, 6, 0).set(1, 6, 10, 0).set(0, 11, 0).set(1, 12, 0),
         {{0, 2, 10}, {0, 11, 13}},
         {{0, 2, 10}, {0, 11, 13}}},
        {"a chain of three",
         LogProbTable(10, 3, -100)
             .set(0, 2, 0)
             .set(1, 3, 0)
             .set(0, 4, 0)
             .set(1, 5, 0)
             .set(0, 6, 0)
             .set(1, 7, 0),
         {{0, 2, 4}, {0, 4, 6}, {0, 6, 8}},
         {{0, 2, 8}}},
    };
    // In the chain case the third hit has to be compared with the result of the first merge, 2 to
    // 6, for all three to become 2 to 8.
    const std::vector<int> tokens = {0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A path with a single poor frame scores about -100 / 2 = -50, so the threshold of -10
        // leaves only the pairs placed on purpose.
        const auto unmerged = CtcDPAlgorithm::ctcWordSpotMultiple(c.table, tokens, -10, false, 2);
        EXPECT_EQ(unmerged, c.unmerged) << describe(unmerged);
        const auto merged = CtcDPAlgorithm::ctcWordSpotMultiple(c.table, tokens, -10, true, 2);
        EXPECT_EQ(merged, c.merged) << describe(merged);
    }
}

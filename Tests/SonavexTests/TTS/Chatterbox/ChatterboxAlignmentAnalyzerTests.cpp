// The alignment analyzer over hand-made attention rows: holding the stop token back, following
// the attention across the text, completion, and forcing the stop on a long tail, a jump back
// into the text or a repeated token.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxAlignmentAnalyzer.h"
#include "SonavexTests/TTS/Chatterbox/ChatterboxProcessingMessage.h"

using sonavex::ChatterboxAlignmentAnalyzer;

namespace {

// Text columns 2 ..< 12 (S = 10) of rows 14 wide; the stop token is logit 3 of 5.
constexpr std::int64_t analyzerTextStart = 2;
constexpr std::int64_t analyzerTextEnd = 12;
constexpr std::int64_t analyzerEos = 3;
constexpr float analyzerSuppressed = -32768.0f;
constexpr float analyzerForced = 32768.0f;

// A row over the whole input whose attention 1.0 sits at text column `column`.
std::vector<float> attentionAt(std::int64_t column, std::size_t width = 14) {
    std::vector<float> row(width, 0.0f);
    row[static_cast<std::size_t>(analyzerTextStart + column)] = 1.0f;
    return row;
}

std::vector<float> plainLogits() {
    return {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
}

struct AnalyzerRun {
    ChatterboxAlignmentAnalyzer analyzer{analyzerTextStart, analyzerTextEnd, analyzerEos};
    std::vector<float> logits;

    // One step with a fresh set of logits; tokens differ from step to step unless given.
    void step(std::vector<std::vector<float>> rows, std::optional<std::int32_t> token = {}) {
        logits = plainLogits();
        analyzer.step(logits, rows, token ? token : std::optional<std::int32_t>(nextToken++));
    }
    // Steps with the attention on column 0 until the frame position reaches `position`.
    void advanceTo(std::int64_t position) {
        while (analyzer.currentFramePosition() < position)
            step({attentionAt(0)});
    }
    // Follows the attention to the completion column 7 in steps of at most +6: eight rows.
    void complete() {
        advanceTo(6);
        step({attentionAt(6)});
        step({attentionAt(7)});
    }
    bool forced() const {
        for (std::size_t i = 0; i < logits.size(); ++i) {
            const float expected =
                static_cast<std::int64_t>(i) == analyzerEos ? analyzerForced : analyzerSuppressed;
            if (logits[i] != expected)
                return false;
        }
        return true;
    }

    std::int32_t nextToken = 100;
};

TEST(ChatterboxAlignmentAnalyzerTests, HoldsTheStopBackWhileTheAttentionIsEarlyInTheText) {
    AnalyzerRun run;
    run.step({attentionAt(0), attentionAt(0)}, 6561);
    EXPECT_EQ(run.logits, (std::vector<float>{1, 2, 3, analyzerSuppressed, 5}));
    EXPECT_EQ(run.analyzer.rowCount(), 2);
    EXPECT_EQ(run.analyzer.currentFramePosition(), 1);
}

TEST(ChatterboxAlignmentAnalyzerTests, ColumnsPastTheFramePositionAreNotSeenYet) {
    AnalyzerRun run;
    // At frame position 0 only text column 0 is visible: the peak at 5 is masked away.
    run.step({attentionAt(5)});
    EXPECT_EQ(run.analyzer.textPosition(), 0);
}

struct JumpCase {
    std::int64_t target;
    std::int64_t expectedPosition;
};

class ChatterboxAlignmentJumpTests : public ::testing::TestWithParam<JumpCase> {};

TEST_P(ChatterboxAlignmentJumpTests, FollowsMovesOfMinusThreeToPlusSixOnly) {
    AnalyzerRun run;
    run.advanceTo(9);
    run.step({attentionAt(1)});
    ASSERT_EQ(run.analyzer.textPosition(), 1);
    run.step({attentionAt(GetParam().target)});
    EXPECT_EQ(run.analyzer.textPosition(), GetParam().expectedPosition);
}

INSTANTIATE_TEST_SUITE_P(Moves, ChatterboxAlignmentJumpTests,
                         ::testing::Values(JumpCase{7, 7}, JumpCase{8, 1}, JumpCase{0, 0},
                                           JumpCase{1, 1}));

TEST(ChatterboxAlignmentAnalyzerTests, BacksDownByThreeButNotByFour) {
    AnalyzerRun run;
    run.advanceTo(9);
    run.step({attentionAt(6)});
    run.step({attentionAt(3)});
    EXPECT_EQ(run.analyzer.textPosition(), 3);
    run.step({attentionAt(9)});
    run.step({attentionAt(5)});
    EXPECT_EQ(run.analyzer.textPosition(), 9);
}

TEST(ChatterboxAlignmentAnalyzerTests, CompletionIsRecordedOnceAndNotCountedInTheTail) {
    AnalyzerRun run;
    run.complete();
    EXPECT_TRUE(run.analyzer.complete());
    EXPECT_EQ(run.analyzer.completedAt(), 8);
    // At column 7 the stop is no longer held back.
    EXPECT_EQ(run.logits, plainLogits());
    // A jump back does not undo completion.
    run.step({attentionAt(4)});
    EXPECT_TRUE(run.analyzer.complete());
    EXPECT_EQ(run.analyzer.completedAt(), 8);
}

TEST(ChatterboxAlignmentAnalyzerTests, ALongTailOnTheLastColumnForcesTheStopOnTheFifthStep) {
    AnalyzerRun run;
    run.advanceTo(9);
    run.step({attentionAt(6)});
    // Completion on the last column: its own row stays out of the sums.
    run.step({attentionAt(9)});
    ASSERT_EQ(run.analyzer.completedAt(), 11);
    for (int later = 1; later <= 4; ++later) {
        run.step({attentionAt(9)});
        EXPECT_FALSE(run.forced()) << later;
    }
    run.step({attentionAt(9)});
    EXPECT_TRUE(run.forced());
}

TEST(ChatterboxAlignmentAnalyzerTests, AttentionBackInTheTextAfterCompletionForcesTheStop) {
    AnalyzerRun run;
    run.complete();
    // Column 4 lies below S − 5 = 5: a total above 5 takes six rows of 1.0.
    for (int later = 1; later <= 5; ++later) {
        run.step({attentionAt(4)});
        EXPECT_FALSE(run.forced()) << later;
    }
    run.step({attentionAt(4)});
    EXPECT_TRUE(run.forced());
}

TEST(ChatterboxAlignmentAnalyzerTests, ARepeatedTokenForcesTheStopOverTheSuppression) {
    AnalyzerRun run;
    run.step({attentionAt(0), attentionAt(0)}, 6561);
    run.step({attentionAt(0)}, 42);
    EXPECT_EQ(run.logits[analyzerEos], analyzerSuppressed);
    run.step({attentionAt(0)}, 42);
    EXPECT_TRUE(run.forced());
}

TEST(ChatterboxAlignmentAnalyzerTests, TwoEqualTokensAloneAreNotARepetition) {
    AnalyzerRun run;
    run.step({attentionAt(0)}, 7);
    run.step({attentionAt(0)}, 7);
    EXPECT_FALSE(run.forced());
    run.step({attentionAt(0)}, 7);
    EXPECT_TRUE(run.forced());
}

TEST(ChatterboxAlignmentAnalyzerTests, ANarrowSpanNeverSuppressesAndCompletesAtOnce) {
    // S = 3: completion at once; S = 5: no suppression even with the attention on column 0.
    ChatterboxAlignmentAnalyzer narrow(2, 5, analyzerEos);
    std::vector<float> logits = plainLogits();
    narrow.step(logits, std::vector<std::vector<float>>{attentionAt(0)}, 6561);
    EXPECT_TRUE(narrow.complete());
    EXPECT_EQ(logits, plainLogits());

    ChatterboxAlignmentAnalyzer five(2, 7, analyzerEos);
    for (int i = 0; i < 8; ++i) {
        logits = plainLogits();
        five.step(logits, std::vector<std::vector<float>>{attentionAt(0)}, 100 + i);
        EXPECT_EQ(logits, plainLogits()) << i;
    }
    EXPECT_FALSE(five.complete());
}

TEST(ChatterboxAlignmentAnalyzerTests, ShortRowsArePaddedAndLongRowsCut) {
    AnalyzerRun run;
    run.advanceTo(9);
    // A row ending at text column 1 and a row running far past the text.
    run.step({std::vector<float>{0, 0, 0.2f, 0.9f}});
    EXPECT_EQ(run.analyzer.textPosition(), 1);
    std::vector<float> wide = attentionAt(3, 40);
    wide[30] = 5.0f;
    run.step({wide});
    EXPECT_EQ(run.analyzer.textPosition(), 3);
}

TEST(ChatterboxAlignmentAnalyzerTests, RecordsTheStartOnceTheOpeningColumnsWereAttended) {
    AnalyzerRun run;
    run.advanceTo(3);
    EXPECT_TRUE(run.analyzer.started());
}

struct ImpossibleCall {
    const char* name;
    std::vector<std::vector<float>> rows;
    std::size_t logitCount;
    std::string message;
};

void PrintTo(const ImpossibleCall& call, std::ostream* stream) {
    *stream << call.name;
}

class ChatterboxAlignmentImpossibleTests : public ::testing::TestWithParam<ImpossibleCall> {};

TEST_P(ChatterboxAlignmentImpossibleTests, AreRefusedBeforeAnythingChanges) {
    ChatterboxAlignmentAnalyzer analyzer(analyzerTextStart, analyzerTextEnd, analyzerEos);
    std::vector<float> logits(GetParam().logitCount, 1.0f);
    EXPECT_EQ(chatterboxProcessingMessage([&] { analyzer.step(logits, GetParam().rows, 6561); }),
              GetParam().message);
    EXPECT_EQ(logits, std::vector<float>(GetParam().logitCount, 1.0f));
    EXPECT_EQ(analyzer.currentFramePosition(), 0);
    EXPECT_EQ(analyzer.rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ChatterboxAlignmentImpossibleTests,
    ::testing::Values(ImpossibleCall{"NoRows", {}, 5, "alignment step without attention rows"},
                      ImpossibleCall{"RowBeforeTheText",
                                     {attentionAt(0), std::vector<float>{1.0f}},
                                     5,
                                     "attention row of 1 columns ends before the text at 2"},
                      ImpossibleCall{"StopOutsideTheLogits",
                                     {attentionAt(0)},
                                     3,
                                     "stop index 3 outside 3 logits"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ChatterboxAlignmentAnalyzerTests, ASpanEndingBeforeItStartsIsRefused) {
    EXPECT_EQ(chatterboxProcessingMessage([] { ChatterboxAlignmentAnalyzer(5, 4, 0); }),
              "alignment text span 5 ..< 4 is not a span");
}

}  // namespace

// Decoding a stream window by window: what one call leaves in the carried state for the next,
// and how the last window is flushed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>
#include <vector>

#include "DecoderHarness.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"

using namespace decodertest;
using sonavex::TdtDecoderState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<int> tailFrames(const ScriptedModelLog& log, std::size_t mainLoopCalls) {
    const auto frames = log.jointFrames();
    return {frames.begin() + static_cast<std::ptrdiff_t>(mainLoopCalls), frames.end()};
}

}  // namespace

TEST(TdtDecoderV3StreamTest, TheTailOfTheLastWindowStopsAfterFiveBlanksInARow) {
    DecoderHarness harness(answersByFrame({}, blankStep()));
    TdtDecoderState state = harness.freshState();
    auto arguments = harness.window(10);
    arguments.isLastChunk = true;
    const auto hypothesis = harness.decode(arguments, state);

    // Main loop: frames 0 to 9. The tail reads the window's end in rotation: the tail
    // position, the last frame and the one before it.
    EXPECT_THAT(tailFrames(*harness.log, 10), ElementsAre(9, 9, 8, 9, 9));
    EXPECT_THAT(hypothesis.ySequence, IsEmpty());
    EXPECT_FALSE(state.predictorOutput);
    EXPECT_EQ(state.timeJump, std::nullopt);
}

TEST(TdtDecoderV3StreamTest, TheTailFlushesTokensForAtMostMaxSymbolsPerStepSteps) {
    // Ten blanks for the main loop, then tokens and blanks alternating, so that five blanks in
    // a row never come.
    std::vector<JointAnswer> sequence(10, blankStep());
    for (int step = 0; step < 12; ++step) {
        sequence.push_back(step % 2 == 0 ? token(20 + step / 2, step == 0 ? 2 : 0, 0.5f)
                                         : blankStep());
    }
    DecoderHarness harness(answersInSequence(sequence, blankStep()));
    TdtDecoderState state = harness.freshState();
    auto arguments = harness.window(10);
    arguments.isLastChunk = true;
    arguments.globalFrameOffset = 40;
    const auto hypothesis = harness.decode(arguments, state);

    EXPECT_THAT(tailFrames(*harness.log, 10), ElementsAre(9, 9, 8, 9, 9, 8, 9, 9, 8, 9));
    EXPECT_THAT(hypothesis.ySequence, ElementsAre(20, 21, 22, 23, 24));
    // Tail tokens sit on the last frame at most and keep their own durations.
    EXPECT_THAT(hypothesis.timestamps, ElementsAre(49, 49, 49, 49, 49));
    EXPECT_THAT(hypothesis.tokenDurations, ElementsAre(2, 0, 0, 0, 0));
    EXPECT_FLOAT_EQ(hypothesis.score, 2.5f);
    EXPECT_THAT(harness.log->predictionTokens(), ElementsAre(blank, 20, 21, 22, 23, 24));
    EXPECT_EQ(state.lastToken, 24);
    EXPECT_FALSE(state.predictorOutput);
    EXPECT_EQ(state.timeJump, std::nullopt);
}

TEST(TdtDecoderV3StreamTest, TheTailRunsAfterTheTokenLimitFromWhereTheMainLoopStopped) {
    DecoderHarness harness(
        answersByFrame({{0, token(10)}, {1, token(11)}, {2, token(12)}, {3, token(13)}},
                       blankStep()),
        {.tdtConfig = {.maxTokensPerChunk = 2}});
    TdtDecoderState state = harness.freshState();
    auto arguments = harness.window(10);
    arguments.isLastChunk = true;
    const auto hypothesis = harness.decode(arguments, state);

    // Token 12 is the third of the main loop and is dropped; the tail starts at frame 3,
    // where the token limit does not apply.
    EXPECT_THAT(hypothesis.ySequence, ElementsAre(10, 11, 13));
    EXPECT_THAT(hypothesis.timestamps, ElementsAre(0, 1, 3));
    EXPECT_THAT(tailFrames(*harness.log, 3), ElementsAre(3, 9, 8, 6, 9, 8));
    EXPECT_EQ(state.timeJump, std::nullopt);
}

TEST(TdtDecoderV3StreamTest, TheNextWindowContinuesFromTheCarriedStateAndTimeJump) {
    DecoderHarness harness(answersByFrame({{7, token(5, 2)}, {9, blankStep(2)}}, blankStep()));
    TdtDecoderState state = harness.freshState();
    harness.decode(harness.window(10), state);

    EXPECT_EQ(state.lastToken, 5);
    EXPECT_EQ(DecoderHarness::projectionToken(state), 5);
    EXPECT_EQ(state.timeJump, 1);  // the last blank's two frames reach one past the window
    const auto callsBefore = harness.log->jointQueries().size();

    auto next = harness.window(10);
    next.contextFrameAdjustment = 2;
    const auto hypothesis = harness.decode(next, state);

    const auto queries = harness.log->jointQueries();
    ASSERT_GT(queries.size(), callsBefore);
    const auto& first = queries[callsBefore];
    EXPECT_EQ(first.frame, 3);      // the time jump plus the context
    EXPECT_EQ(first.lastToken, 5);  // the carried projection, without re-running the network
    EXPECT_EQ(first.predictionSteps, 2);
    EXPECT_THAT(harness.log->predictionTokens(),
                ElementsAre(blank, 5, 5));  // the second 5: frame 7 again
    EXPECT_THAT(hypothesis.ySequence, ElementsAre(5));
}

TEST(TdtDecoderV3StreamTest, AWindowEndingInPunctuationMakesTheNextRerunTheNetwork) {
    DecoderHarness harness(answersByFrame({{3, token(7883)}}, blankStep()));
    TdtDecoderState state = harness.freshState();
    const auto first = harness.decode(harness.window(6), state);

    EXPECT_EQ(first.lastToken, 7883);
    EXPECT_EQ(state.lastToken, 7883);
    EXPECT_FALSE(state.predictorOutput);

    auto next = harness.window(6);
    next.initialTimeIndexOverride = 4;
    harness.decode(next, state);
    // Not primed again: the network runs once on the carried token, and that projection is
    // not carried.
    EXPECT_THAT(harness.log->predictionTokens(), ElementsAre(blank, 7883, 7883));
    EXPECT_EQ(harness.log->jointQueries().back().predictionSteps, 3);
    EXPECT_EQ(state.lastToken, 7883);
    EXPECT_FALSE(state.predictorOutput);
}

TEST(TdtDecoderV3StreamTest, TheCallersPunctuationSetReplacesTheDefault) {
    const std::unordered_set<int> punctuation = {42};
    struct Case {
        int lastToken;
        bool keepsProjection;
    };
    for (const Case c : {Case{7883, true}, Case{42, false}}) {
        DecoderHarness harness(answersByFrame({{2, token(c.lastToken)}}, blankStep()));
        TdtDecoderState state = harness.freshState();
        auto arguments = harness.window(5);
        arguments.punctuationTokenIds = &punctuation;
        harness.decode(arguments, state);
        EXPECT_EQ(static_cast<bool>(state.predictorOutput), c.keepsProjection) << c.lastToken;
    }
}

TEST(TdtDecoderV3StreamTest, AnIndependentCopyRerunsTheNetworkOnItsLastTokenOnce) {
    DecoderHarness harness(answersByFrame({{2, token(5)}}, blankStep()));
    TdtDecoderState state = harness.freshState();
    harness.decode(harness.window(4), state);
    ASSERT_EQ(state.hiddenState->value(0), 2.0);  // primed and advanced once

    TdtDecoderState copy = TdtDecoderState::from(state);
    auto next = harness.window(4);
    next.initialTimeIndexOverride = 0;
    harness.decode(next, copy);

    EXPECT_THAT(harness.log->predictionTokens(), ElementsAre(blank, 5, 5, 5));
    EXPECT_EQ(copy.hiddenState->value(0), 4.0);   // rerun on 5, then advanced with frame 2's 5
    EXPECT_EQ(state.hiddenState->value(0), 2.0);  // the original is untouched
}

TEST(TdtDecoderV3StreamTest, TheHypothesisSharesTheCallersArrays) {
    DecoderHarness harness(answersByFrame({{1, token(5)}}, blankStep()));
    TdtDecoderState state = harness.freshState();
    const auto hypothesis = harness.decode(harness.window(4), state);
    ASSERT_TRUE(hypothesis.decState);
    EXPECT_EQ(hypothesis.decState->hiddenState, state.hiddenState);
    EXPECT_EQ(hypothesis.decState->cellState, state.cellState);
    EXPECT_EQ(hypothesis.decState->hiddenState->value(0), 2.0);
}

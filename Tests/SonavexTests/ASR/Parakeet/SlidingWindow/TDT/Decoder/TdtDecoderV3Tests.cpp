/*
 * Drives the V3 decoder over scripted models and checks which tokens come out, at which frames,
 * and what stays in the carried state. A script maps a frame, or a frame and the last token, to
 * the joint model's answer, and the harness supplies the window and a log of prediction and joint
 * calls. A test builds a harness, takes a fresh state, adjusts the window, decodes, then compares
 * hypothesis, state and log. Decoding changes the state in place, so presets such as timeJump must
 * be written before the call.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "DecoderHarness.h"
#include "Platform/Concurrency/Cancellation.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLMultiArrayData.h"

using namespace decodertest;
using sonavex::TdtDecoderState;
using sonavex::TdtHypothesis;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The script would answer token 5 at any frame, so an empty result can only come from the early
// return for a one-frame window. That return happens before the prediction network is primed: no
// prediction is logged and predictorOutput stays unset.
TEST(TdtDecoderV3Test, TooShortAnEncoderOutputDecodesNothingAndLeavesTheStateAlone) {
    DecoderHarness harness(answersByFrame({}, token(5)));
    TdtDecoderState state = harness.freshState();
    const auto hypothesis = harness.decode(harness.window(1), state);

    EXPECT_THAT(hypothesis.ySequence, IsEmpty());
    EXPECT_EQ(hypothesis.lastToken, std::nullopt);
    EXPECT_EQ(hypothesis.decState->hiddenState, state.hiddenState);
    EXPECT_FALSE(state.predictorOutput);
    EXPECT_EQ(state.timeJump, std::nullopt);
    EXPECT_THAT(harness.log->predictionTokens(), IsEmpty());
}

// Without an override the first frame is the time jump plus the context adjustment, raised to 0 if
// negative: 3 + 2 gives 5, while 3 - 5 gives -2 and so 0. A missing jump counts as 0 in that sum,
// but a jump of exactly 0 with no adjustment is a case of its own and starts at 25. An override
// wins over both, even over that special case.
TEST(TdtDecoderV3Test, TheFirstFrameFollowsTheOverrideTheTimeJumpAndTheContext) {
    struct Case {
        std::optional<int> timeJump;
        int contextFrameAdjustment;
        std::optional<int> override;
        int expectedFirstFrame;
    };
    const Case cases[] = {
        {std::nullopt, 0, std::nullopt, 0},
        {std::nullopt, 4, std::nullopt, 4},
        {0, 0, std::nullopt, 25},  // resumes two seconds in
        {3, -5, std::nullopt, 0},  // never before the window
        {3, 2, std::nullopt, 5},
        {0, 0, 7, 7},
        {std::nullopt, 4, 7, 7},
    };
    for (const Case& c : cases) {
        DecoderHarness harness(answersByFrame({}, blankStep()));
        TdtDecoderState state = harness.freshState();
        state.timeJump = c.timeJump;
        // The window must be longer than the largest expected start, 25. With fewer frames that
        // case would decode nothing and log no joint call.
        auto arguments = harness.window(40);
        arguments.contextFrameAdjustment = c.contextFrameAdjustment;
        arguments.initialTimeIndexOverride = c.override;
        harness.decode(arguments, state);
        // Fatal on purpose: calling front() on an empty vector is undefined.
        ASSERT_FALSE(harness.log->jointFrames().empty());
        EXPECT_EQ(harness.log->jointFrames().front(), c.expectedFirstFrame)
            << "jump " << c.timeJump.value_or(-99) << " adjustment " << c.contextFrameAdjustment;
    }
}

// The jump of 6 plus the adjustment of 4 starts at frame 10, and the limit is min(12, 10) = 10, so
// no frame is left. The jump stays at 6 rather than being recomputed against this window, and the
// return comes before priming, as the empty prediction log shows.
TEST(TdtDecoderV3Test, AFirstFrameAtOrPastTheLimitDecodesNothingAndKeepsTheTimeJump) {
    DecoderHarness harness(answersByFrame({}, token(5)));
    TdtDecoderState state = harness.freshState();
    state.timeJump = 6;
    auto arguments = harness.window(12);
    arguments.actualAudioFrames = 10;  // F is the smaller count
    arguments.contextFrameAdjustment = 4;
    const auto hypothesis = harness.decode(arguments, state);

    EXPECT_THAT(hypothesis.ySequence, IsEmpty());
    EXPECT_EQ(state.timeJump, 6);
    EXPECT_FALSE(state.lastToken);
    EXPECT_THAT(harness.log->predictionTokens(), IsEmpty());
    EXPECT_THAT(harness.log->jointFrames(), IsEmpty());
}

// A state without a last token is treated as the start of a stream, whatever its arrays hold. The
// scripted network adds one to the hidden state per run, so a count of 1 proves the 41 was cleared
// first; otherwise it would read 42. Six blanks of one frame each then end exactly on the limit,
// which gives a time jump of 6 - 6 = 0.
TEST(TdtDecoderV3Test, AFreshStateIsZeroedAndPrimedWithTheBlank) {
    DecoderHarness harness(answersByFrame({}, blankStep()));
    TdtDecoderState state = harness.freshState();
    sonavex::resetData(*state.hiddenState, 41);  // left over from an earlier stream
    const auto hypothesis = harness.decode(harness.window(6), state);

    EXPECT_THAT(harness.log->predictionTokens(), ElementsAre(blank));
    const auto queries = harness.log->jointQueries();
    ASSERT_FALSE(queries.empty());
    EXPECT_EQ(queries.front().lastToken, blank);
    EXPECT_EQ(queries.front().predictionSteps, 1);  // counted from zero
    EXPECT_EQ(DecoderHarness::projectionToken(state), blank);
    // The blank used for priming is not recorded as a token, so a window of blanks still reports
    // no last token.
    EXPECT_EQ(state.lastToken, std::nullopt);
    EXPECT_EQ(hypothesis.lastToken, std::nullopt);
    EXPECT_EQ(state.timeJump, 0);
}

// Time runs 0 + 2 = 2, 2 + 1 = 3, 3 + 3 = 6, then 6 + 1 = 7 because a blank of duration 0 is
// raised to one frame, then 7 + 4 = 11. Timestamps are the frame at which a token was found plus
// the global offset, so frame 7 becomes 107; the token's own duration is not added.
TEST(TdtDecoderV3Test, TokensAreEmittedAtTheirFramesAndDurationsMoveTimeOn) {
    // Duration bins are the default [0, 1, 2, 3, 4]: the index is the frame count.
    DecoderHarness harness(answersByFrame(
        {
            {0, token(5, 2, 0.9f)},
            {2, token(6, 1, 0.8f)},
            {3, blankStep(3)},  // a blank may jump several frames
            {6, blankStep(0)},  // a blank always moves at least one frame
            {7, token(7, 4, 0.5f)},
        },
        blankStep()));
    TdtDecoderState state = harness.freshState();
    auto arguments = harness.window(12);
    arguments.globalFrameOffset = 100;
    const auto hypothesis = harness.decode(arguments, state);

    EXPECT_THAT(harness.log->jointFrames(), ElementsAre(0, 2, 3, 6, 7, 11));
    EXPECT_THAT(hypothesis.ySequence, ElementsAre(5, 6, 7));
    EXPECT_THAT(hypothesis.timestamps, ElementsAre(100, 102, 107));
    EXPECT_THAT(hypothesis.tokenDurations, ElementsAre(2, 1, 4));
    EXPECT_THAT(hypothesis.tokenConfidences, ElementsAre(0.9f, 0.8f, 0.5f));
    // The score is the plain sum of the emitted confidences.
    EXPECT_FLOAT_EQ(hypothesis.score, 0.9f + 0.8f + 0.5f);
    EXPECT_THAT(hypothesis.suppressedTokens, IsEmpty());
    EXPECT_EQ(hypothesis.lastToken, 7);
    // The prediction network runs to prime and then once per emitted token, never for blanks.
    EXPECT_THAT(harness.log->predictionTokens(), ElementsAre(blank, 5, 6, 7));
    EXPECT_EQ(state.lastToken, 7);
    EXPECT_EQ(DecoderHarness::projectionToken(state), 7);
    EXPECT_EQ(state.timeJump, 0);  // the blank at frame 11 ends exactly on the limit
}

// An emission changes what the next joint call sees, not the call that produced it: frame 1 still
// sees the blank, and frame 2 is the first to see token 5. Frame 3 sees 5 again because the blank
// at frame 2 leaves the projection as it was.
TEST(TdtDecoderV3Test, EachJointCallSeesTheProjectionOfTheLastEmittedToken) {
    DecoderHarness harness(answersByFrame({{1, token(5)}, {3, token(6)}}, blankStep()));
    TdtDecoderState state = harness.freshState();
    harness.decode(harness.window(5), state);

    std::vector<int> lastTokens;
    for (const auto& query : harness.log->jointQueries()) {
        lastTokens.push_back(query.lastToken);
    }
    EXPECT_THAT(harness.log->jointFrames(), ElementsAre(0, 1, 2, 3, 4));
    EXPECT_THAT(lastTokens, ElementsAre(blank, blank, 5, 5, 6));
}

// Finite values are clamped, so 1.5 becomes 1 and -0.2 becomes 0, but NaN and infinity both become
// 0. A plain clamp would turn infinity into full confidence, so the non-finite check has to take
// precedence.
TEST(TdtDecoderV3Test, ConfidenceIsTheProbabilityClampedToTheUnitRange) {
    struct Case {
        float probability;
        float confidence;
    };
    const Case cases[] = {{0.25f, 0.25f},
                          {1.5f, 1.0f},
                          {-0.2f, 0.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                          {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const Case& c : cases) {
        DecoderHarness harness(answersByFrame({{0, token(5, 1, c.probability)}}, blankStep()));
        TdtDecoderState state = harness.freshState();
        const auto hypothesis = harness.decode(harness.window(4), state);
        ASSERT_THAT(hypothesis.tokenConfidences, ElementsAre(c.confidence)) << c.probability;
        // With a single token the score equals its confidence, which shows that the sum uses the
        // clamped value and not the raw probability.
        EXPECT_EQ(hypothesis.score, c.confidence);
    }
}

// The limit is 6 and the token is found at frame 5. With duration 1 time reaches 5 + 1 = 6 and the
// token is dropped; with duration 0 time stays at 5 and it is emitted. The script then answers
// token 5 with duration 0 again, but a second such token at one frame is forced to duration 1,
// reaches 6 and is dropped, so just one 5 remains.
TEST(TdtDecoderV3Test, ATokenWhoseDurationReachesTheLimitIsNotEmitted) {
    struct Case {
        int duration;
        std::vector<int> emitted;
    };
    const Case cases[] = {{1, {}}, {0, {5}}};
    for (const Case& c : cases) {
        DecoderHarness harness(answersByFrame({{5, token(5, c.duration)}}, blankStep()));
        TdtDecoderState state = harness.freshState();
        const auto hypothesis = harness.decode(harness.window(6), state);
        EXPECT_THAT(hypothesis.ySequence, ElementsAreArray(c.emitted)) << c.duration;
    }
}

// Both calls fall on frame 2, so the script has to be keyed by the last token as well to answer
// them differently. Token 5 keeps its duration of 0, while token 6 is raised to 1 and takes time
// to frame 3. Without that rule a model that keeps answering 0 could hold the decoder on one
// frame.
TEST(TdtDecoderV3Test, ASecondZeroDurationTokenAtOneFrameMovesTimeOn) {
    DecoderHarness harness(answersByFrameAndLastToken(
        {{{2, blank}, token(5, 0)}, {{2, 5}, token(6, 0)}}, blankStep()));
    TdtDecoderState state = harness.freshState();
    const auto hypothesis = harness.decode(harness.window(6), state);

    EXPECT_THAT(hypothesis.ySequence, ElementsAre(5, 6));
    EXPECT_THAT(hypothesis.timestamps, ElementsAre(2, 2));
    EXPECT_THAT(hypothesis.tokenDurations, ElementsAre(0, 1));
    EXPECT_THAT(harness.log->jointFrames(), ElementsAre(0, 1, 2, 2, 3, 4, 5));
}

// Frames skipped by the limit do not show in tokenDurations. With a limit of 1, each token reports
// 0 although time moves by one. With a limit of 2, the second token reports its forced 1, and the
// limit adds another frame: 0 + 1 + 1 = 2.
TEST(TdtDecoderV3Test, TheSymbolsPerStepLimitForcesTimeOn) {
    // The joint model keeps asking to stay on the frame, up to a blank on the last one.
    struct Case {
        int maxSymbolsPerStep;
        std::vector<int> frames;
        std::vector<int> durations;
    };
    const Case cases[] = {
        // One symbol per frame: every emission moves one frame on.
        {1, {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}},
        // The second symbol at a frame reaches the limit, which skips the next frame too.
        {2, {0, 0, 2, 2, 4, 4}, {0, 1, 0, 1, 0, 1}},
        // Below the limit a second symbol moves one frame on by its forced duration.
        {3, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        DecoderHarness harness(answersByFrame({{5, blankStep()}}, token(5, 0)),
                               {.tdtConfig = {.maxSymbolsPerStep = c.maxSymbolsPerStep}});
        TdtDecoderState state = harness.freshState();
        const auto hypothesis = harness.decode(harness.window(6), state);
        EXPECT_THAT(hypothesis.timestamps, ElementsAreArray(c.frames)) << c.maxSymbolsPerStep;
        EXPECT_THAT(hypothesis.tokenDurations, ElementsAreArray(c.durations))
            << c.maxSymbolsPerStep;
    }
}

// One token per frame fills frames 0 to 149. The joint model is still asked at frame 150, and time
// has moved to 151 by the time the token limit stops the loop. The jump is therefore 151 - 188 =
// -37: negative, because the window was left before its end.
TEST(TdtDecoderV3Test, TheTokenLimitStopsTheWindowEarlyWithANegativeTimeJump) {
    DecoderHarness harness(answersByFrame({}, token(5, 1)));
    TdtDecoderState state = harness.freshState();
    const auto hypothesis = harness.decode(harness.window(188), state);

    // 151 tokens would fit; the 151st is neither emitted nor fed to the prediction network.
    EXPECT_EQ(hypothesis.ySequence.size(), 150u);
    EXPECT_EQ(hypothesis.timestamps.back(), 149);
    EXPECT_EQ(harness.log->predictionTokens().size(), 151u);  // priming and 150 tokens
    EXPECT_EQ(harness.log->jointFrames().back(), 150);
    EXPECT_EQ(state.timeJump, 151 - 188);
}

// Frames 8 and 9 are global frames 98 and 99, below the threshold of 100, so their tokens go to
// the suppressed lists. They still use up the limit of two tokens, become the last token and
// advance the prediction network, but add nothing to the score. Token 6 stops the loop after time
// has moved to 11, hence 11 - 20 = -9.
TEST(TdtDecoderV3Test, TokensBeforeTheEmitThresholdAreSuppressedButStillCount) {
    DecoderHarness harness(
        answersByFrame({{8, token(4)}, {9, token(5)}, {10, token(6)}}, blankStep()),
        {.tdtConfig = {.maxTokensPerChunk = 2}});
    TdtDecoderState state = harness.freshState();
    auto arguments = harness.window(20);
    arguments.globalFrameOffset = 90;
    arguments.emitTokensAfterGlobalFrame = 100;
    const auto hypothesis = harness.decode(arguments, state);

    EXPECT_THAT(hypothesis.suppressedTokens, ElementsAre(4, 5));
    EXPECT_THAT(hypothesis.suppressedTimestamps, ElementsAre(98, 99));
    // Token 6 at frame 10 would be emitted, but it is the third token of the window.
    EXPECT_THAT(hypothesis.ySequence, IsEmpty());
    EXPECT_EQ(hypothesis.score, 0.0f);
    EXPECT_EQ(hypothesis.lastToken, 5);
    EXPECT_THAT(harness.log->predictionTokens(), ElementsAre(blank, 4, 5));
    EXPECT_EQ(state.timeJump, 11 - 20);
}

// Frame 9 is global frame 99 and is suppressed, while frame 10 lands on 100 exactly and is
// emitted. The suppressed token 5 is still fed to the prediction network, so token 6 is decoded
// with its context.
TEST(TdtDecoderV3Test, TheEmitThresholdIsInclusive) {
    DecoderHarness harness(answersByFrame({{9, token(5)}, {10, token(6)}}, blankStep()));
    TdtDecoderState state = harness.freshState();
    auto arguments = harness.window(20);
    arguments.globalFrameOffset = 90;
    arguments.emitTokensAfterGlobalFrame = 100;
    const auto hypothesis = harness.decode(arguments, state);

    EXPECT_THAT(hypothesis.suppressedTokens, ElementsAre(5));
    EXPECT_THAT(hypothesis.ySequence, ElementsAre(6));
    EXPECT_THAT(hypothesis.timestamps, ElementsAre(100));
    EXPECT_THAT(harness.log->predictionTokens(), ElementsAre(blank, 5, 6));
}

// Frames 0 to 4 exist and decode as blanks; the claimed length of 8 then leads the decoder to
// frame 5, the first one that is not there.
TEST(TdtDecoderV3Test, FramesBeyondTheEncoderOutputAreAnError) {
    DecoderHarness harness(answersByFrame({}, blankStep()));
    TdtDecoderState state = harness.freshState();
    auto arguments = harness.window(8);
    arguments.encoderOutput = scriptedEncoderOutput(hiddenSize, 5, 8);
    arguments.encoderSequenceLength = 8;  // says more than the tensor holds
    // The inner catch checks the message and throws again, so that EXPECT_THROW can still check
    // the type.
    EXPECT_THROW(
        {
            try {
                harness.decode(arguments, state);
            } catch (const sonavex::ASRError& error) {
                EXPECT_STREQ(error.what(),
                             "ASR processing failed: Encoder frame index out of range: 5");
                throw;
            }
        },
        sonavex::ASRError);
}

// No token is passed to decode: the scope makes it current for the calls made while it lives. Stop
// is requested beforehand, so the check has to come before the first joint call for the log to
// stay empty.
TEST(TdtDecoderV3Test, ACancelledTaskStopsDecoding) {
    DecoderHarness harness(answersByFrame({}, blankStep()));
    TdtDecoderState state = harness.freshState();
    std::stop_source stop;
    stop.request_stop();
    platform::concurrency::CancellationScope scope(stop.get_token());
    EXPECT_THROW(harness.decode(harness.window(8), state),
                 platform::concurrency::CancellationError);
    EXPECT_THAT(harness.log->jointFrames(), IsEmpty());
}

// Runs the four combinations of projection and encoder layout over one script. Time goes 0, 1,
// then 1 + 2 = 3, then 4, so each run must give tokens 5 and 6 at frames 1 and 4. Those are joined
// into one list, tokens first.
TEST(TdtDecoderV3Test, EitherProjectionLayoutAndEitherEncoderLayoutDecodeAlike) {
    const auto script = answersByFrame({{1, token(5, 2)}, {4, token(6)}}, blankStep());
    std::vector<std::vector<int>> results;
    for (const auto projection :
         {FeatureLayout::featuresThenTime, FeatureLayout::timeThenFeatures}) {
        for (const auto encoder :
             {FeatureLayout::featuresThenTime, FeatureLayout::timeThenFeatures}) {
            DecoderHarness harness(script, {.projectionLayout = projection});
            TdtDecoderState state = harness.freshState();
            auto arguments = harness.window(8);
            arguments.encoderOutput = scriptedEncoderOutput(hiddenSize, 8, 8, encoder);
            const auto hypothesis = harness.decode(arguments, state);
            std::vector<int> summary = hypothesis.ySequence;
            summary.insert(summary.end(), hypothesis.timestamps.begin(),
                           hypothesis.timestamps.end());
            results.push_back(summary);
        }
    }
    for (const auto& result : results) {
        EXPECT_THAT(result, ElementsAre(5, 6, 1, 4));
    }
}

// The leading dimension of the state follows the layer count. In the scripted network the hidden
// state counts runs and the cell state holds the token last fed in, so 2 and 5 show that token 5
// was the second run.
TEST(TdtDecoderV3Test, AOneLayerStateDecodesLikeATwoLayerOne) {
    DecoderHarness harness(answersByFrame({{2, token(5)}}, blankStep()), {.decoderLayers = 1});
    TdtDecoderState state = harness.freshState();
    const auto hypothesis = harness.decode(harness.window(6), state);
    EXPECT_THAT(hypothesis.ySequence, ElementsAre(5));
    EXPECT_EQ(state.hiddenState->shape(), (platform::ml::MLShape{1, 1, 640}));
    EXPECT_EQ(state.hiddenState->value(0), 2.0);  // primed, then advanced with token 5
    EXPECT_EQ(state.cellState->value(0), 5.0);
}

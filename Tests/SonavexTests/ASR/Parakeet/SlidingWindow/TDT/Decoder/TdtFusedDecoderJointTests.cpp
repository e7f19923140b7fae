// The decoder over one model that is the prediction network and the joint in one, against the
// two models it stands for: the same script must give the same decoding, window by window.

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtFusedDecoderJoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecoderHarness.h"
#include "ProcessingFailure.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"

using namespace decodertest;
using platform::ml::MLFeatureDictionary;
using sonavex::TdtDecoderState;
using sonavex::TdtHypothesis;
using ::testing::HasSubstr;

namespace {

// One window of a stream: its frames and how it sits in the stream.
struct Window {
    // The defaults describe a stand-alone window, so a case names only the fields it changes.
    // Without a threshold no token is suppressed.
    int frames = 12;
    int globalFrameOffset = 0;
    bool isLastChunk = false;
    std::optional<int> emitTokensAfterGlobalFrame{};
};

// Holds one hypothesis per window, but a single list of joint queries running across all windows,
// and the state as the last window left it.
struct Decoding {
    std::vector<TdtHypothesis> hypotheses;
    std::vector<JointQuery> queries;
    TdtDecoderState state;
};

// Decodes the windows in turn with one carried state, through the two models or the fused
// one, both answering `script`.
Decoding decode(bool fused, const JointScript& script, const std::vector<Window>& windows,
                sonavex::TdtConfig tdtConfig = {}) {
    // The harness is built the same way for both variants, so the fused run differs only in the
    // models it is given.
    DecoderHarness harness(script, {.tdtConfig = tdtConfig});
    // Declared outside the branch so that the folder lasts through the decoding and not just
    // through the loading of the model.
    testsupport::TemporaryDirectory folder;
    std::shared_ptr<platform::ml::MLModel> decoderJoint;
    if (fused) {
        // The fused model writes to the harness's own log, which lets the queries of both variants
        // be read and compared in the same way.
        decoderJoint = loadProgrammaticModel(
            folder.path(), "decoder-joint",
            scriptedFusedDecoderJointModel(
                script, blank, {.hiddenSize = hiddenSize, .topK = false, .log = harness.log}));
    }
    Decoding decoding{{}, {}, harness.freshState()};
    for (const auto& window : windows) {
        auto arguments = harness.window(window.frames);
        arguments.globalFrameOffset = window.globalFrameOffset;
        arguments.isLastChunk = window.isLastChunk;
        arguments.emitTokensAfterGlobalFrame = window.emitTokensAfterGlobalFrame;
        // The two separate models are taken away, not just left beside the fused one. If they
        // stayed, a decoder that went on using them would make the comparison pass without running
        // the fused model.
        if (fused) {
            arguments.decoderModel = nullptr;
            arguments.jointModel = nullptr;
            arguments.decoderJointModel = decoderJoint;
        }
        // The same state goes into each window, so the last token and time jump left by one window
        // steer the next.
        decoding.hypotheses.push_back(harness.decode(arguments, decoding.state));
    }
    decoding.queries = harness.log->jointQueries();
    return decoding;
}

// Sizes are asserted before the element loops because these index both sides with one counter. A
// failed ASSERT leaves only this function, not the test that called it.
void expectSameDecoding(const Decoding& fused, const Decoding& separate) {
    ASSERT_EQ(fused.hypotheses.size(), separate.hypotheses.size());
    for (std::size_t i = 0; i < fused.hypotheses.size(); ++i) {
        SCOPED_TRACE("window " + std::to_string(i));
        const auto& a = fused.hypotheses[i];
        const auto& b = separate.hypotheses[i];
        EXPECT_EQ(a.ySequence, b.ySequence);
        EXPECT_EQ(a.timestamps, b.timestamps);
        EXPECT_EQ(a.tokenDurations, b.tokenDurations);
        EXPECT_EQ(a.suppressedTokens, b.suppressedTokens);
        EXPECT_EQ(a.suppressedTimestamps, b.suppressedTimestamps);
        EXPECT_EQ(a.lastToken, b.lastToken);
        ASSERT_EQ(a.tokenConfidences.size(), b.tokenConfidences.size());
        for (std::size_t t = 0; t < a.tokenConfidences.size(); ++t) {
            // The fused model returns logits, so its probability is computed instead of read from
            // an output and may differ in the last digits. Tokens, frames and durations must match
            // exactly.
            EXPECT_NEAR(a.tokenConfidences[t], b.tokenConfidences[t], 1e-5);
        }
    }
    // Each joint call saw the same frame, last token and steps of the recurrent state.
    ASSERT_EQ(fused.queries.size(), separate.queries.size());
    // The separate prediction network runs only for priming and after a token. The step counts
    // would drift apart if a blank answer advanced the recurrent state of the fused model.
    for (std::size_t i = 0; i < fused.queries.size(); ++i) {
        EXPECT_EQ(fused.queries[i].frame, separate.queries[i].frame) << "call " << i;
        EXPECT_EQ(fused.queries[i].lastToken, separate.queries[i].lastToken) << "call " << i;
        EXPECT_EQ(fused.queries[i].predictionSteps, separate.queries[i].predictionSteps)
            << "call " << i;
    }
    EXPECT_EQ(fused.state.lastToken, separate.state.lastToken);
    EXPECT_EQ(fused.state.timeJump, separate.state.timeJump);
}

// Each case runs the same script and windows through both variants, the separate models serving as
// the reference, so no expected tokens are written down here.
TEST(TdtFusedDecoderJointTest, DecodesAsTheTwoModelsItStandsFor) {
    struct Case {
        const char* label;
        JointScript script;
        std::vector<Window> windows;
    };
    // In the second case token 12 is the second zero-duration token at frame 2, so it is forced on
    // to frame 3. In the stream case blanks move two frames, so the first window visits 0, 2, 4,
    // 6, 8 and 10 and meets token 23 there, not the entries at 3 and 9. In the last case offset 40
    // puts frame 1 at 41, below the threshold of 44, while frames 5 and 9 become 45 and 49 and are
    // emitted.
    const Case cases[] = {
        {"durations",
         answersByFrame({{1, token(5, 2, 0.9f)}, {4, token(6, 3, 0.6f)}, {8, token(7, 4, 0.75f)}},
                        blankStep()),
         {{.frames = 16}}},
        {"several symbols on one frame",
         answersByFrameAndLastToken({{{2, blank}, token(11, 0, 0.8f)},
                                     {{2, 11}, token(12, 0, 0.7f)},
                                     {{2, 12}, token(13, 1, 0.95f)}},
                                    blankStep()),
         {{.frames = 10}}},
        {"a stream with its carried state and a flushed last window",
         answersByFrame({{3, token(21, 1)}, {9, token(22, 2, 0.55f)}, {10, token(23, 1)}},
                        blankStep(2)),
         {{.frames = 12},
          {.frames = 12, .globalFrameOffset = 12},
          {.frames = 11, .globalFrameOffset = 24, .isLastChunk = true}}},
        {"tokens before the emit threshold",
         answersByFrame({{1, token(31, 1)}, {5, token(32, 1)}, {9, token(33, 1)}}, blankStep()),
         {{.frames = 12, .globalFrameOffset = 40, .emitTokensAfterGlobalFrame = 44}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto separate = decode(false, c.script, c.windows);
        const auto fused = decode(true, c.script, c.windows);
        // Two empty decodings would compare equal and prove nothing, so the first window must have
        // found at least one token, emitted or suppressed.
        ASSERT_FALSE(separate.hypotheses.front().ySequence.empty() &&
                     separate.hypotheses.front().suppressedTokens.empty());
        expectSameDecoding(fused, separate);
    }
}

// A fused model whose outputs break the contract in one way.
platform::ml::ProgrammaticModel brokenModel(const std::string& fault) {
    // Starts from a working model, so that the one replaced output is the only thing wrong with
    // it.
    auto model = scriptedFusedDecoderJointModel(answersByFrame({}, token(5, 1)), blank,
                                                {.hiddenSize = hiddenSize, .topK = false});
    // The description is passed on unchanged: the model still declares the right shapes, and the
    // fault appears only in what a call returns. The original function is copied into the lambda
    // because the local model is gone once this function returns.
    return {model.description, [function = model.function, fault](const MLFeatureProvider& input,
                                                                  platform::ml::MLState* state) {
                auto outputs = function(input, state);
                if (fault == "short logits") {
                    // Here blank + 5 comes to 8197, one value short of the 8198 the decoder
                    // expects.
                    outputs.insert_or_assign(
                        "outputs", MLFeatureValue::fromMultiArray(MLMultiArray::make(
                                       {1, 1, 1, blank + 5}, MLMultiArrayDataType::float32)));
                } else if (fault == "small states") {
                    // The state is 8 wide where the decoder's own arrays are 640 wide.
                    outputs.insert_or_assign("output_states_1",
                                             MLFeatureValue::fromMultiArray(MLMultiArray::make(
                                                 {2, 1, 8}, MLMultiArrayDataType::float32)));
                }
                return outputs;
            }};
}

// The first string is both the trace label and the fault that brokenModel compares against. The
// two must stay identical, since an unmatched name would leave the outputs intact and nothing
// would fail.
TEST(TdtFusedDecoderJointTest, OutputsOutsideTheContractFailTheWindowNamingWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"short logits", "Decoder-joint logits hold 8197 values, 8198 expected"},
        {"small states", "Decoder-joint output output_states_1 is [2, 1, 8]"},
    };
    for (const auto& [fault, detail] : cases) {
        SCOPED_TRACE(fault);
        DecoderHarness harness(answersByFrame({}, blankStep()));
        testsupport::TemporaryDirectory folder;
        auto arguments = harness.window(6);
        // With the separate models removed, the harness's blank script plays no part; the answers
        // come from the broken model.
        arguments.decoderModel = nullptr;
        arguments.jointModel = nullptr;
        arguments.decoderJointModel = loadProgrammaticModel(
            folder.path(), std::string("broken-") + fault, brokenModel(fault));
        TdtDecoderState state = harness.freshState();
        // Only a part of the message is matched, so text around the detail may change, but the
        // sizes and the output name may not.
        EXPECT_THAT(processingFailure([&] { harness.decode(arguments, state); }),
                    HasSubstr(detail));
    }
}

}  // namespace

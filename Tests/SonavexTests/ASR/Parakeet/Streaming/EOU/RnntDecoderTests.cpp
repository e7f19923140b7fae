/*
 * Runs RnntDecoder over scripted models written to a temporary folder and checks what it returns,
 * what it leaves in the caller's state, and what it asked of the networks. Each test states the
 * joint's answers as a script, builds a decoder through the fixture and passes encoder frames with
 * a state to decodeWithEOU. The logs belong to the fixture and outlive each decoder, so a test
 * that builds several must read only the entries its own run added. The state is the only thing
 * handed from one call to the next, and several tests check that it stays as it was after a
 * failure or an end of utterance.
 */
#include "Sonavex/ASR/Parakeet/Streaming/EOU/RnntDecoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/Streaming/EOU/RnntDecoderError.h"
#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using namespace testsupport::parakeet;
using sonavex::RnntDecoder;
using sonavex::RnntDecoderState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int blank = RnntDecoder::blankId;
constexpr int eou = RnntDecoder::eouId;
// The joint, the fused model and the encoder frames all take this one width; changing it in a
// single place would make their shapes disagree.
constexpr int width = 512;

// The end-of-utterance decoder over the scripted prediction network (one layer) and joint,
// or the fused model, each with the given options.
class RnntDecoderTest : public ::testing::Test {
  protected:
    // Layer count, hidden size, token-only output and logs are set after the caller's options
    // arrive, so a test cannot override them; other fields, such as omittedOutputs or steps, pass
    // through.
    RnntDecoder decoder(JointScript script, PredictionNetworkOptions network = {},
                        JointModelOptions joint = {}, bool fused = false) {
        network.decoderLayers = 1;
        network.log = log;
        joint.hiddenSize = width;
        joint.tokenOnly = true;
        joint.log = log;
        // The counter gives each decoder its own file names, "rnnt-0-", "rnnt-1-" and so on, so a
        // test that builds decoders in a loop does not write over the earlier models.
        const std::string prefix = "rnnt-" + std::to_string(models++) + "-";
        // The script is copied here because both the joint and the fused model need it. The fused
        // model writes to its own log, which lets a test tell which path was taken.
        if (fused) {
            return RnntDecoder(
                loadProgrammaticModel(folder.path(), prefix + "decoder",
                                      scriptedPredictionNetworkModel(network)),
                loadProgrammaticModel(folder.path(), prefix + "joint",
                                      scriptedJointModel(script, joint)),
                loadProgrammaticModel(
                    folder.path(), prefix + "fused",
                    scriptedFusedDecisionModel(script, {.hiddenSize = width, .log = fusedLog})));
        }
        return RnntDecoder(loadProgrammaticModel(folder.path(), prefix + "decoder",
                                                 scriptedPredictionNetworkModel(network)),
                           loadProgrammaticModel(folder.path(), prefix + "joint",
                                                 scriptedJointModel(std::move(script), joint)));
    }

    static std::shared_ptr<MLMultiArray> frames(int count) {
        return scriptedEncoderOutput(width, count, count);
    }

    testsupport::TemporaryDirectory folder;
    int models = 0;
    const std::shared_ptr<ScriptedModelLog> log = std::make_shared<ScriptedModelLog>();
    const std::shared_ptr<ScriptedModelLog> fusedLog = std::make_shared<ScriptedModelLog>();
};

// The valid length is capped by the frames present (16 of 3 decodes 0, 1, 2) and cuts them when
// smaller. Without one, all frames from the skip on are decoded, and a negative skip counts as
// zero.
TEST_F(RnntDecoderTest, TheFramesDecodedFollowTheSkipAndTheValidLength) {
    struct Case {
        int frames, skip;
        std::optional<int> valid;
        std::vector<int> decoded;
    };
    const Case cases[] = {
        {3, 0, 16, {0, 1, 2}}, {3, 0, 2, {0, 1}}, {3, 2, std::nullopt, {2}},
        {3, 0, 0, {}},         {0, 0, 16, {}},    {4, -3, std::nullopt, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // The log already holds the queries of the earlier cases, so only the entries past this
        // size belong to the current one.
        const auto before = log->jointFrames().size();
        auto state = RnntDecoderState::initial();
        // With blank as the answer everywhere, each decoded frame costs exactly one joint query,
        // so the logged frames are the decoded frames.
        const auto result = decoder(answersByFrame({}, token(blank)))
                                .decodeWithEOU(frames(c.frames), c.skip, c.valid, state);
        const auto all = log->jointFrames();
        EXPECT_EQ(std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  c.decoded);
        EXPECT_THAT(result.tokenIds, IsEmpty());
        EXPECT_FALSE(result.eouDetected);
    }
}

TEST_F(RnntDecoderTest, AtMostTwoTokensAFrameAndTheStateCarriesToTheNextCall) {
    auto state = RnntDecoderState::initial();
    // Outside frame 1 the script answers 7 however often it is asked, so only the limit of two
    // ends frames 0 and 2. That makes four tokens, and the blank on frame 1 adds no advance to the
    // kept state.
    const auto rnnt = decoder(answersByFrame({{1, token(blank)}}, token(7)));
    const auto first = rnnt.decodeWithEOU(frames(3), 0, std::nullopt, state);
    EXPECT_THAT(first.tokenIds, ElementsAre(7, 7, 7, 7));
    EXPECT_THAT(first.tokenFrames, ElementsAre(0, 0, 2, 2));
    EXPECT_FALSE(first.eouDetected);
    EXPECT_EQ(state.lastToken, 7);
    // Four advances of the recurrent state: "h_out" is "h_in" plus one each time.
    EXPECT_EQ(state.hState->value(0), 4);

    // The next call starts from what the first left: the prediction network is advanced with
    // the last token and its state continues.
    rnnt.decodeWithEOU(frames(1), 0, std::nullopt, state);
    // The second call's single frame makes two queries, so the one before the last is that call's
    // first. It sees five steps: four carried over in the state and one for the advance with token
    // 7.
    const auto queries = log->jointQueries();
    EXPECT_EQ(queries[queries.size() - 2].lastToken, 7);
    EXPECT_EQ(queries[queries.size() - 2].predictionSteps, 5);
    EXPECT_EQ(state.hState->value(0), 6);
}

TEST_F(RnntDecoderTest, TheEndOfUtteranceStopsAtOnceLeavingTheStateAsItWas) {
    auto state = RnntDecoderState::initial();
    // Kept to compare the array itself later: the state must still point to the same one, not to a
    // new array with equal values.
    const auto hidden = state.hState;
    const auto result =
        decoder(answersByFrame({}, token(eou))).decodeWithEOU(frames(3), 0, 16, state);
    EXPECT_THAT(result.tokenIds, IsEmpty());
    EXPECT_THAT(result.tokenFrames, IsEmpty());
    EXPECT_TRUE(result.eouDetected);
    EXPECT_EQ(state.hState, hidden);
    EXPECT_EQ(state.lastToken, blank);
    // One query in all: the two remaining frames are not looked at once the end of utterance is
    // heard.
    EXPECT_THAT(log->jointFrames(), ElementsAre(0));

    // After tokens, the tokens so far are kept with the state they left.
    auto later = RnntDecoderState::initial();
    // The script goes by frame and last token: frame 0 gives 9 after blank, then the end of
    // utterance after 9, both within the same frame. The last token must stay 9, since the
    // end-of-utterance id is not stored in the state.
    const auto partial = decoder(answersByFrameAndLastToken(
                                     {{{0, blank}, token(9)}, {{0, 9}, token(eou)}}, token(blank)))
                             .decodeWithEOU(frames(3), 0, 16, later);
    EXPECT_THAT(partial.tokenIds, ElementsAre(9));
    EXPECT_TRUE(partial.eouDetected);
    EXPECT_EQ(later.lastToken, 9);
}

// The prediction output may hold more than one step. Token 42 must reach the joint whether there
// is one step or three, so the decoder has to pick the last step rather than a fixed position.
TEST_F(RnntDecoderTest, ThePredictionsLastStepReachesTheJoint) {
    for (const int steps : {1, 3}) {
        auto state = RnntDecoderState::initial();
        state.lastToken = 42;
        decoder(answersByFrame({}, token(blank)), {.steps = steps})
            .decodeWithEOU(frames(1), 0, 1, state);
        EXPECT_EQ(log->jointQueries().back().lastToken, 42) << steps;
    }
}

TEST_F(RnntDecoderTest, HalfPrecisionOutputsAreReadAsFloats) {
    auto state = RnntDecoderState::initial();
    state.lastToken = 11;
    // Both inputs to the joint are half precision here: these encoder frames and, through the
    // options below, the prediction output.
    const auto halfFrames = MLMultiArray::make({1, width, 2}, MLMultiArrayDataType::float16);
    // Marks the second frame with its number, 1, which the joint log reports back as the frame; a
    // wrong conversion or stride would show another number.
    halfFrames->setValue(MLShape{0, 0, 1}, 1);
    decoder(answersByFrame({}, token(blank)), {.steps = 2, .float16 = true})
        .decodeWithEOU(halfFrames, 0, std::nullopt, state);
    const auto queries = log->jointQueries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1].frame, 1);
    EXPECT_EQ(queries[1].lastToken, 11);
}

// The separate networks are still loaded, so their empty logs show that they are passed by, not
// that they are absent.
TEST_F(RnntDecoderTest, TheFusedModelStandsInForBothNetworks) {
    auto state = RnntDecoderState::initial();
    const auto rnnt = decoder(answersByFrame({{0, token(5)}}, token(blank)), {}, {}, true);
    EXPECT_TRUE(rnnt.usesFusedModel());
    const auto result = rnnt.decodeWithEOU(frames(2), 0, std::nullopt, state);
    // Frame 0 answers the token at both its steps.
    EXPECT_THAT(result.tokenIds, ElementsAre(5, 5));
    EXPECT_THAT(log->jointQueries(), IsEmpty());
    EXPECT_THAT(log->predictionTokens(), IsEmpty());
    // Three runs: frame 0 starts from blank and then from 5, reaching the limit of two tokens, and
    // frame 1 starts from 5 and answers blank.
    EXPECT_THAT(fusedLog->predictionTokens(), ElementsAre(blank, 5, 5));
    EXPECT_EQ(state.lastToken, 5);
}

TEST_F(RnntDecoderTest, AMissingOutputIsNamedAndAFailureLeavesTheStateAlone) {
    struct Case {
        std::string omitted;
        bool fromJoint;
    };
    // The first three outputs are left out of the prediction network and the last out of the
    // joint. The script would emit 5, so a state written too early would show up as a last token
    // of 5.
    const Case cases[] = {
        {"decoder", false}, {"h_out", false}, {"c_out", false}, {"token_id", true}};
    for (const Case& c : cases) {
        auto state = RnntDecoderState::initial();
        PredictionNetworkOptions network;
        JointModelOptions joint;
        (c.fromJoint ? joint.omittedOutputs : network.omittedOutputs).insert(c.omitted);
        try {
            decoder(answersByFrame({}, token(5)), network, joint)
                .decodeWithEOU(frames(2), 0, std::nullopt, state);
            ADD_FAILURE() << c.omitted;
        } catch (const sonavex::RnntDecoderError& error) {
            EXPECT_EQ(error.outputName(), c.omitted);
            EXPECT_EQ(std::string(error.what()),
                      "RNNT decoder missing expected output: " + c.omitted);
        }
        EXPECT_EQ(state.lastToken, blank);
    }

    // Tokens emitted before a failing step are taken back with the state.
    auto state = RnntDecoderState::initial();
    const auto hidden = state.hState;
    // Frame 0 emits 5 and then blank, frame 1 answers blank, and frame 2 throws. One token has
    // therefore been emitted when the failure comes, and the state must not show it.
    const auto failing = decoder([](const JointQuery& query) {
        if (query.frame == 2) {
            throw std::runtime_error("joint failed");
        }
        return query.lastToken == 5 ? token(blank) : token(5);
    });
    // The exception type is left open because the throw passes through the model call; what counts
    // is the state afterwards.
    EXPECT_THROW(failing.decodeWithEOU(frames(3), 0, std::nullopt, state), std::exception);
    EXPECT_EQ(state.lastToken, blank);
    EXPECT_EQ(state.hState, hidden);
}

TEST_F(RnntDecoderTest, AnEncoderOutputOfAnotherRankIsRefused) {
    auto state = RnntDecoderState::initial();
    const auto rnnt = decoder(answersByFrame({}, token(blank)));
    EXPECT_THROW(rnnt.decodeWithEOU(MLMultiArray::make({width, 3}, MLMultiArrayDataType::float32),
                                    0, std::nullopt, state),
                 sonavex::ASRError);
    // The rank is right here but the element type is not: int32 frames are refused as well.
    EXPECT_THROW(rnnt.decodeWithEOU(MLMultiArray::make({1, width, 3}, MLMultiArrayDataType::int32),
                                    0, std::nullopt, state),
                 sonavex::ASRError);
    // Both refusals must come before the joint is asked anything.
    EXPECT_THAT(log->jointQueries(), IsEmpty());
}

}  // namespace

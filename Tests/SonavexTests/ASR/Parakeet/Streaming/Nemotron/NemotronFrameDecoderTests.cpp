// Per-frame decoding of one multilingual chunk over a recognizer's decode context, on encoder
// outputs the tests make: the arrangement of every step for the models loaded and the bias,
// what is fed after a blank and after an emission, the 10-token limit, tags, timings from the
// frame base, the step buffers and their switch, each missing output, and inputs or outputs
// that cannot be read.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronFrameDecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/Streaming/Nemotron/MultilingualDecodeHarness.h"
#include "SonavexTests/ASR/Parakeet/Streaming/Nemotron/MultilingualRecognizerFixture.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace ml = testsupport::multilingual;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using Recognizer = StreamingNemotronMultilingualAsrManager;

// Emits "▁hello" on frame 0 of the stream's first step, blank everywhere else.
ml::JointScript helloOnFrameZero() {
    // The key is the frame and the last token. Once hello has been emitted the last token is no
    // longer the blank, so the second step on frame 0 gets the default answer and the frame ends.
    return testsupport::parakeet::answersByFrameAndLastToken(
        {{{0, blank}, {.token = ml::helloToken}}}, {.token = blank});
}

class NemotronFrameDecoderTest : public MultilingualRecognizerFixture {
  protected:
    // Writes a model folder holding only the given networks, which decides the decode paths open
    // to the decoder. `omitted` maps a model to the outputs it should lack, and the models record
    // their calls in the harness's log.
    fs::path variant(Harness& harness, const std::set<std::string>& stems, ml::JointScript script,
                     const std::string& name,
                     std::map<std::string, std::set<std::string>> omitted = {}) {
        return writeVariant({.assets = compiled(stems),
                             .decode = {.script = std::move(script), .log = harness.log},
                             .omittedOutputs = std::move(omitted)},
                            name);
    }

    // Clears the switch for each test, so a value set in the developer's shell cannot turn off the
    // reuse of token buffers that other tests expect.
    const testsupport::ScopedEnvironmentVariable preallocation{"SONAVEX_DISABLE_TOKEN_PREALLOC",
                                                               std::nullopt};
};

// Three frames make four steps. Frame 0 emits token 2 and is then asked again, and frames 1 and 2
// answer blank at once. The number after s is the step of the state: it stays at 2 because a
// blank's new state is dropped, so the next step starts from the same one.
std::vector<std::string> fusedCalls(const std::string& model) {
    return {model + "@0 fed 16 s1", model + "@0 fed 2 s2", model + "@1 fed 2 s2",
            model + "@2 fed 2 s2"};
}

// The same four steps with two networks, so each is a decoder call followed by a joint call. The
// decoder is given no encoder frame, which the log writes as @-1.
const std::vector<std::string> separateCalls = {
    "decoder@-1 fed 16 s1", "joint@0 fed 16 s1", "decoder@-1 fed 2 s2", "joint@0 fed 2 s2",
    "decoder@-1 fed 2 s2",  "joint@1 fed 2 s2",  "decoder@-1 fed 2 s2", "joint@2 fed 2 s2"};

// One arrangement of loaded models, bias and input, with the calls it should lead to.
struct PathCase {
    const char* name;
    std::set<std::string> models;
    // Each set in turn; the bias is what the last leaves.
    std::vector<std::vector<CustomVocabularyTerm>> vocabularies;
    // Whether the chunk also carries projected frames, without which decoder_joint_noencproj
    // cannot run.
    bool withProjection;
    Layout layout;
    std::vector<std::string> expectedCalls;
};

// Pins the order in which the arrangements are preferred. decoder_joint_noencproj runs when
// projected frames are given, biased or not. decoder_joint_argmax returns a finished token instead
// of logits, so under a bias it gives way to decoder_joint or the bare networks if they are
// loaded. Hello is the expected token in every case, so the path may change but the result may
// not.
TEST_F(NemotronFrameDecoderTest, EachStepTakesTheArrangementTheModelsAndBiasGive) {
    const PathCase cases[] = {
        {"bare decoder and joint",
         {"encoder", "decoder", "joint"},
         {},
         false,
         Layout::padded,
         separateCalls},
        {"B1",
         {"encoder", "decoder_joint"},
         {},
         false,
         Layout::timeMajor,
         fusedCalls("decoder_joint")},
        {"B2",
         {"encoder", "decoder_joint_argmax"},
         {},
         false,
         Layout::contiguous,
         fusedCalls("decoder_joint_argmax")},
        {"B2 and the bare networks, biased",
         {"encoder", "decoder", "joint", "decoder_joint_argmax"},
         {vocabularyWithoutCandidates},
         false,
         Layout::padded,
         separateCalls},
        {"B2 and the bare networks",
         {"encoder", "decoder", "joint", "decoder_joint_argmax"},
         {},
         false,
         Layout::contiguous,
         fusedCalls("decoder_joint_argmax")},
        {"B2 with B1 loaded for the vocabulary, biased",
         {"encoder", "decoder_joint_argmax", "decoder_joint"},
         {vocabularyWithoutCandidates},
         false,
         Layout::contiguous,
         fusedCalls("decoder_joint")},
        {"an empty vocabulary brings B2 back",
         {"encoder", "decoder_joint_argmax", "decoder_joint"},
         {vocabularyWithoutCandidates, {}},
         false,
         Layout::contiguous,
         fusedCalls("decoder_joint_argmax")},
        {"B3 on projected frames, biased",
         {"encoder", "decoder_joint_noencproj"},
         {vocabularyWithoutCandidates},
         true,
         Layout::padded,
         fusedCalls("decoder_joint_noencproj")},
        {"B3 with projected frames in time-major order",
         {"encoder", "decoder_joint_noencproj"},
         {},
         true,
         Layout::timeMajor,
         fusedCalls("decoder_joint_noencproj")},
        {"B3 without projected frames falls through",
         {"encoder", "decoder_joint_noencproj", "decoder", "joint"},
         {},
         false,
         Layout::contiguous,
         separateCalls},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        // The vocabularies are set one after another on the loaded models, so the case that ends
        // with an empty one shows that a bias can be taken away again.
        harness.load(variant(harness, c.models, helloOnFrameZero(), c.name), c.vocabularies);
        // A bias exists exactly when the last vocabulary set has terms, even if none of them gives
        // a candidate. That is enough to move the decoder off the argmax path.
        EXPECT_EQ(harness.bias != nullptr,
                  !c.vocabularies.empty() && !c.vocabularies.back().empty());
        harness.decode(
            {.encoded = encoded(8, frameCount, c.layout),
             .encoderProj = c.withProjection ? projected(frameCount, 640, c.layout) : nullptr,
             .numEncoderFrames = frameCount});
        EXPECT_EQ(harness.calls(), c.expectedCalls);
        // The chunk's own tokens and the stream's running list are kept apart; after a single
        // chunk they agree.
        EXPECT_EQ(harness.state.newTokens, (std::vector<std::int64_t>{ml::helloToken}));
        EXPECT_EQ(harness.stream.accumulatedTokenIds, (std::vector<std::int64_t>{ml::helloToken}));
        // The emitted token and the state its step gave stay pending after the blanks.
        EXPECT_EQ(harness.state.currentToken, ml::helloToken);
        // The fake networks count their steps in h and note the token fed in c. H of 1 and C of
        // the blank therefore name the first step, the one that emitted, and not the blank steps
        // after it.
        EXPECT_EQ(harness.state.currentH->value(0), 1);
        EXPECT_EQ(harness.state.currentC->value(0), blank);
    }
}

// A decoder without a joint is not a complete path. The models are only looked at when a step is
// due, so a chunk of 0 frames passes even without an encoded array.
TEST_F(NemotronFrameDecoderTest, NoFramesMakeNoPredictionAndNoDecodePathFailsTheFirstStep) {
    Harness harness;
    harness.load(variant(harness, {"encoder", "decoder"}, helloOnFrameZero(), "decoder only"));
    harness.decode({.numEncoderFrames = 0});
    EXPECT_TRUE(harness.calls().empty());
    try {
        harness.decode({.encoded = encoded(), .numEncoderFrames = frameCount});
        FAIL() << "decoded without a decode path";
    } catch (const ASRError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "ASR processing failed: No decode path: need a fused decoder_joint (B1/B3/B2) or "
                  "bare decoder+joint");
    }
    // The path is checked before the decoder runs, although that network is loaded, so the failure
    // leaves no call and no token behind.
    EXPECT_TRUE(harness.calls().empty());
    EXPECT_TRUE(harness.stream.accumulatedTokenIds.empty());
}

TEST_F(NemotronFrameDecoderTest, AFrameEmitsAtMostTenTokensAndTheTenthStaysPending) {
    Harness harness;
    // The joint answers 3 whatever it is asked, so only the limit can end a frame: 2 frames of 10
    // tokens make 20.
    harness.load(variant(
        harness, {"encoder", "decoder_joint"},
        [](const ml::JointQuery&) { return ml::JointAnswer{.token = 3}; }, "ten"));
    harness.decode({.encoded = encoded(8, 2), .numEncoderFrames = 2});
    EXPECT_EQ(harness.state.newTokens, std::vector<std::int64_t>(20, 3));
    const auto calls = harness.calls();
    ASSERT_EQ(calls.size(), 20u);
    EXPECT_EQ(calls[0], "decoder_joint@0 fed 16 s1");
    EXPECT_EQ(calls[9], "decoder_joint@0 fed 3 s10");
    // Frame 1 starts by feeding the tenth token of frame 0 with the state that token's step gave.
    // Reaching the limit ends the frame but loses nothing, so the step number runs on from 10 to
    // 11.
    EXPECT_EQ(calls[10], "decoder_joint@1 fed 3 s11");
    ASSERT_EQ(harness.stream.accumulatedTokenTimings.size(), 20u);
    EXPECT_EQ(harness.stream.accumulatedTokenTimings[9].startTime, 0.0);
    // Timings follow the frame and not the token count. Tokens 0 to 9 share the start 0.0, and the
    // tenth index is the first token of frame 1, one frame of 0.08 s later.
    EXPECT_DOUBLE_EQ(harness.stream.accumulatedTokenTimings[10].startTime, 0.08);
}

TEST_F(NemotronFrameDecoderTest, AFrameGoneOnFromElsewhereEmitsTheRestOfTheLimitWithItsMessages) {
    Harness harness;
    harness.load(variant(
        harness, {"encoder", "decoder_joint"},
        [](const ml::JointQuery&) { return ml::JointAnswer{.token = 3}; }, "on"));
    const NemotronFrameDecoder::EncoderFrames frames{.encoded = encoded(),
                                                     .numEncoderFrames = frameCount};
    // Built by hand here, since decodeFrame is called directly and not through the harness's
    // decode. The emission writes to the stream it is given, so it has to outlive the decoder that
    // uses it.
    NemotronTokenEmission emission(harness.stream, nullptr, *harness.tokenizer, 0);
    NemotronFrameDecoder decoder(harness.context, harness.config, nullptr, emission);
    // Frame 1 with one token already emitted for it leaves 10 - 1 = 9 before the limit. The state
    // is fresh, so the first step feeds the blank.
    decoder.decodeFrame(frames, 1, 1, harness.state);
    EXPECT_EQ(harness.state.newTokens, std::vector<std::int64_t>(9, 3));
    EXPECT_EQ(harness.calls().front(), "decoder_joint@1 fed 16 s1");
    // Valid frames are 0 to frameCount - 1; the count itself is already outside.
    EXPECT_THROW(decoder.decodeFrame(frames, frameCount, 0, harness.state), ASRError);
    // A caller's own words for a model whose outputs fall short.
    Harness lacking;
    lacking.load(variant(lacking, {"encoder", "decoder_joint"}, {}, "lacking",
                         {{"decoder_joint", {"logits"}}}));
    NemotronTokenEmission lackingEmission(lacking.stream, nullptr, *lacking.tokenizer, 0);
    // The caller may replace the message per kind of model. Without this, missing logits from
    // decoder_joint would read "Fused decoder_joint failed".
    NemotronFrameDecoder drain(lacking.context, lacking.config, nullptr, lackingEmission,
                               {.fused = "Drain B1 failed"});
    try {
        drain.decodeFrame(frames, 0, 1, lacking.state);
        FAIL() << "decoded without logits";
    } catch (const ASRError& error) {
        EXPECT_EQ(std::string(error.what()), "ASR processing failed: Drain B1 failed");
    }
}

// The script emits a French tag on frame 0, a word on frame 1 and an English tag on frame 2. Each
// answer depends on the token before it, so the word appears only if the tag was fed back to the
// decoder.
TEST_F(NemotronFrameDecoderTest, TagsAreFedBackUntimedAndTimingsCountFromTheFrameBase) {
    Harness harness;
    harness.load(variant(harness, {"encoder", "decoder", "joint"},
                         testsupport::parakeet::answersByFrameAndLastToken(
                             {{{0, blank}, {.token = ml::frTag}},
                              {{1, ml::frTag}, {.token = ml::bonjourToken}},
                              {{2, ml::bonjourToken}, {.token = ml::enTag}}},
                             {.token = blank}),
                         "tags"));
    // The frame base is 5, so frame 1 of this chunk is frame 6 of the stream: 6 * 0.08 = 0.48 s to
    // 7 * 0.08 = 0.56 s.
    harness.decode({.encoded = encoded(), .numEncoderFrames = frameCount}, 5);
    EXPECT_EQ(harness.stream.accumulatedTokenIds,
              (std::vector<std::int64_t>{ml::frTag, ml::bonjourToken, ml::enTag}));
    // The first tag decides the language, and the later English one does not replace it.
    EXPECT_EQ(harness.stream.firstDetectedLanguage, "fr");
    // All three tokens are kept as ids, but only the word gets a timing, so ids and timings cannot
    // be paired by index.
    ASSERT_EQ(harness.stream.accumulatedTokenTimings.size(), 1u);
    const auto& timing = harness.stream.accumulatedTokenTimings.front();
    EXPECT_EQ(timing.token,
              "\xE2\x96\x81"
              "bonjour");
    EXPECT_DOUBLE_EQ(timing.startTime, 0.48);
    EXPECT_DOUBLE_EQ(timing.endTime, 0.56);
    const auto calls = harness.calls();
    // The tag goes back into the decoder like any token.
    EXPECT_EQ(calls[2], "decoder@-1 fed 10 s2");
    EXPECT_EQ(harness.state.currentToken, ml::enTag);
}

TEST_F(NemotronFrameDecoderTest, TheBiasChoosesOnLogitsButNeverChangesTheArgmaxToken) {
    // Makes a new bias for each harness. A bias changes while decoding, as its tail shows, so
    // sharing one would carry the first run's text into the second.
    const auto bias = [] {
        return std::shared_ptr<NemotronVocabularyBias>(NemotronVocabularyBias::make(
            {CustomVocabularyTerm("hello")}, {{ml::helloToken, "\xE2\x96\x81hello"}}, 4.5f));
    };
    Harness logits;
    logits.load(variant(logits, {"encoder", "decoder_joint"}, {}, "logits"));
    // Set after load, in place of whatever bias loading left.
    logits.bias = bias();
    logits.decode({.encoded = encoded(8, 1), .numEncoderFrames = 1});
    // ▁hello's 0 + 4.5 beats the blank's 1 at every step, up to the limit.
    EXPECT_EQ(logits.state.newTokens, std::vector<std::int64_t>(10, ml::helloToken));
    // After ten emissions the tail holds one ▁hello and not ten of them, so it does not grow with
    // each repeated match.
    EXPECT_EQ(logits.bias->tail(), U"\u2581hello");
    // With decoder_joint_argmax as the only path it runs despite the bias. There are no logits to
    // add to, so the model's blank stands and the frame ends after one call.
    Harness argmax;
    argmax.load(variant(argmax, {"encoder", "decoder_joint_argmax"}, {}, "argmax"));
    argmax.bias = bias();
    argmax.decode({.encoded = encoded(8, 1), .numEncoderFrames = 1});
    EXPECT_TRUE(argmax.state.newTokens.empty());
    EXPECT_EQ(argmax.calls(), (std::vector<std::string>{"decoder_joint_argmax@0 fed 16 s1"}));
}

// Only the presence of the variable matters: "0" and the empty string turn the reuse off just as
// any other value would.
TEST_F(NemotronFrameDecoderTest, TokenInputsAreMadeAnewWhenTheSwitchIsPresentWhateverItsValue) {
    for (const std::optional<std::string>& value :
         {std::optional<std::string>{}, std::optional<std::string>{"0"},
          std::optional<std::string>{""}}) {
        SCOPED_TRACE(value.value_or("unset"));
        // Hides the fixture's own guard and covers both loading and decoding, so the switch holds
        // whichever of them reads it.
        const testsupport::ScopedEnvironmentVariable switched("SONAVEX_DISABLE_TOKEN_PREALLOC",
                                                              value);
        Harness harness;
        harness.load(variant(harness, {"encoder", "decoder_joint"}, helloOnFrameZero(),
                             "switch " + value.value_or("unset")));
        const auto& buffers = harness.context.stepBuffers;
        // A marker no step feeds. If it is still there after decoding, the shared token buffer was
        // not used.
        buffers.tokenInputBuf->setValue(0, -7);
        // The model's stored options receive its logits.
        const auto& logits = harness.context.options.decoderJoint->outputBackings.at("logits");
        // Cleared first, so the 1 found after decoding must have been written by a prediction into
        // this same array. The last step answers blank, hence that index.
        logits->setValue(blank, 0);
        harness.decode({.encoded = encoded(), .numEncoderFrames = frameCount});
        EXPECT_EQ(harness.calls(), fusedCalls("decoder_joint"));
        EXPECT_EQ(logits->value(blank), 1);
        // The shared token buffer holds the last token fed only when it was used; the frame
        // buffer is used either way.
        EXPECT_EQ(buffers.tokenInputBuf->value(0), value ? -7 : ml::helloToken);
        // The last step read frame 2, whose first feature is 2.
        EXPECT_EQ(buffers.encoderStepBuf->value(0), frameCount - 1);
    }
    // Without step buffers, every step makes its own inputs, to the same effect.
    Harness bare;
    bare.load(variant(bare, {"encoder", "decoder_joint_noencproj"}, helloOnFrameZero(), "bare"));
    // Cleared after loading, which would have filled them. The decoder has to treat absent buffers
    // as a reason to allocate, not as an error.
    bare.context.stepBuffers = {};
    bare.decode({.encoded = encoded(), .encoderProj = projected(), .numEncoderFrames = frameCount});
    EXPECT_EQ(bare.calls(), fusedCalls("decoder_joint_noencproj"));
}

// One output left out of one model, with the message expected after the common prefix.
struct MissingOutputCase {
    const char* name;
    std::set<std::string> models;
    std::map<std::string, std::set<std::string>> omitted;
    std::string message;
};

// Each path is tried with its token output missing, and most with a state output missing too. A
// missing state is as fatal as missing logits, and the message names the model that ran, so the
// bare decoder and joint fail with words of their own.
TEST_F(NemotronFrameDecoderTest, AnOutputADecodeModelLacksFailsWithThatModelsMessage) {
    const MissingOutputCase cases[] = {
        {"B3 logits",
         {"encoder", "decoder_joint_noencproj"},
         {{"decoder_joint_noencproj", {"logits"}}},
         "B3+B1 fused decoder_joint_noencproj failed"},
        {"B3 state",
         {"encoder", "decoder_joint_noencproj"},
         {{"decoder_joint_noencproj", {"c_out"}}},
         "B3+B1 fused decoder_joint_noencproj failed"},
        {"B2 token",
         {"encoder", "decoder_joint_argmax"},
         {{"decoder_joint_argmax", {"token_id"}}},
         "Triple-fused decoder_joint_argmax failed"},
        {"B2 state",
         {"encoder", "decoder_joint_argmax"},
         {{"decoder_joint_argmax", {"h_out"}}},
         "Triple-fused decoder_joint_argmax failed"},
        {"B1 logits",
         {"encoder", "decoder_joint"},
         {{"decoder_joint", {"logits"}}},
         "Fused decoder_joint failed"},
        {"decoder output",
         {"encoder", "decoder", "joint"},
         {{"decoder", {"decoder_out"}}},
         "Decoder failed"},
        {"decoder state",
         {"encoder", "decoder", "joint"},
         {{"decoder", {"h_out"}}},
         "Decoder failed"},
        {"joint logits", {"encoder", "decoder", "joint"}, {{"joint", {"logits"}}}, "Joint failed"},
    };
    for (const MissingOutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        harness.load(variant(harness, c.models, helloOnFrameZero(), c.name, c.omitted));
        try {
            // Projected frames are passed in every case, but only decoder_joint_noencproj makes
            // use of them; the other paths are expected to run as if they were not there.
            harness.decode(
                {.encoded = encoded(), .encoderProj = projected(), .numEncoderFrames = frameCount});
            ADD_FAILURE() << "decoded without the output";
        } catch (const ASRError& error) {
            EXPECT_EQ(std::string(error.what()), "ASR processing failed: " + c.message);
        }
        // The outputs have to be complete before anything is committed. The failed step would have
        // emitted hello, yet neither the stream nor the pending token has changed.
        EXPECT_TRUE(harness.stream.accumulatedTokenIds.empty());
        EXPECT_EQ(harness.state.currentToken, blank);
    }
}

// A chunk the decoder has to turn away. The braces below fill in the encoded frames, the projected
// frames and the frame count in that order.
struct BadInputCase {
    const char* name;
    NemotronFrameDecoder::EncoderFrames frames;
    std::string message;
};

TEST_F(NemotronFrameDecoderTest, EncoderOutputsThatCannotBeReadAreRefusedBeforeAnyPrediction) {
    // The shape is right for 8 features and frameCount frames, so only the element type can cause
    // the refusal.
    auto integers = MLMultiArray::make({1, 8, frameCount}, MLMultiArrayDataType::int32);
    const BadInputCase cases[] = {
        {"more features than the step buffer",
         {encoded(9), nullptr, frameCount},
         "encoded has the shape [1, 9, 3]; decoding needs [1, 8, T] with T at least 3"},
        {"fewer frames than counted",
         {encoded(8, 2), nullptr, frameCount},
         "encoded has the shape [1, 8, 2]; decoding needs [1, 8, T] with T at least 3"},
        {"encoded of integers",
         {integers, nullptr, frameCount},
         "Model output encoded holds int32"},
        {"projected frames not 640 wide",
         {encoded(), projected(frameCount, 320), frameCount},
         "encoder_proj has the shape [1, 3, 320]; decoding needs [1, T, 640] with T at least 3"},
        {"fewer projected frames than counted",
         {encoded(), projected(2), frameCount},
         "encoder_proj has the shape [1, 2, 640]; decoding needs [1, T, 640] with T at least 3"},
        {"a negative frame count",
         {encoded(), nullptr, -1},
         "A chunk cannot have -1 encoder frames"},
    };
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        // Both fused models are loaded, so a chunk has a path with or without projected frames and
        // the error cannot be about a missing one.
        harness.load(variant(harness, {"encoder", "decoder_joint_noencproj", "decoder_joint"},
                             helloOnFrameZero(), c.name));
        try {
            harness.decode(c.frames);
            ADD_FAILURE() << "decoded an unreadable chunk";
        } catch (const ASRError& error) {
            // Only the start is compared, as the message for integers goes on after the type name.
            EXPECT_TRUE(
                std::string(error.what()).starts_with("ASR processing failed: " + c.message))
                << error.what();
        }
        // The whole chunk is checked up front. Two good frames out of three counted are not
        // decoded first and then given up on.
        EXPECT_TRUE(harness.calls().empty());
    }
}

// A fused step of our own for the decode context: `answer` gives its token output ("logits"
// or "token_id", described by `output`) for the token fed; its state outputs have `stateShape`.
platform::ml::ProgrammaticModel ownFusedStep(
    MLFeatureDescription output, std::function<std::shared_ptr<MLMultiArray>(int)> answer,
    MLShape stateShape = {2, 1, 640}) {
    using testsupport::parakeet::floatArray;
    using testsupport::parakeet::intArray;
    // Copied before `output` is moved into the description. The prediction lambda then captures
    // this copy and not the moved-from object.
    const std::string name = output.name;
    return {
        platform::ml::MLModelDescription::withFeatures(
            {intArray("token", {1, 1}), intArray("token_length", {1}),
             floatArray("h_in", {2, 1, 640}), floatArray("c_in", {2, 1, 640}),
             floatArray("encoder", {1, 8, 1})},
            {std::move(output), floatArray("h_out", stateShape), floatArray("c_out", stateShape)}),
        [=](const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
            // The answer depends on the fed token alone and the states come back as zeros, so
            // these models decide nothing by frame or history.
            const int fed =
                static_cast<int>(input.featureValue("token")->multiArrayValue()->value(0));
            return MLFeatureDictionary{{name, MLFeatureValue::fromMultiArray(answer(fed))},
                                       {"h_out", MLFeatureValue::fromMultiArray(MLMultiArray::make(
                                                     stateShape, MLMultiArrayDataType::float32))},
                                       {"c_out", MLFeatureValue::fromMultiArray(MLMultiArray::make(
                                                     stateShape, MLMultiArrayDataType::float32))}};
        }};
}

// Logits of `type` over 17 classes: 1 at token 3 when the blank is fed, else at the blank.
std::function<std::shared_ptr<MLMultiArray>(int)> oneHot(MLMultiArrayDataType type) {
    return [type](int fed) {
        auto logits = MLMultiArray::make({1, 1, 1, 17}, type);
        // Feeding the blank yields 3 and feeding 3 yields the blank, so a chunk emits exactly one
        // token: after it, 3 stays pending and every later step ends its frame.
        const int token = fed == blank ? 3 : blank;
        if (type == MLMultiArrayDataType::float16) {
            // Half-precision elements are stored as raw bits, so 1.0 is converted and written
            // straight into the data.
            logits->data<platform::dsp::HalfBits>()[token] = platform::dsp::floatToHalf(1.0f);
        } else {
            logits->setValue(token, 1);
        }
        return logits;
    };
}

// token_id of `type` holding `value` when the blank is fed, else the blank.
std::function<std::shared_ptr<MLMultiArray>(int)> tokenId(MLMultiArrayDataType type, double value) {
    return [type, value](int fed) {
        auto array = MLMultiArray::make({1, 1, 1}, type);
        // The value is a double so that a case can ask for 2.5, which the float32 array keeps as
        // it is.
        array->setValue(0, fed == blank ? value : blank);
        return array;
    };
}

struct OddOutputCase {
    const char* name;
    // Put in place of B1 ("logits") or B2 ("token_id").
    platform::ml::ProgrammaticModel model;
    // Chooses the slot the model is put in, and with it whether the decoder reads logits or a
    // finished token id.
    bool argmax;
    std::vector<std::int64_t> expectedTokens;
    // Empty when the chunk decodes.
    std::string error;
};

// Conversion is allowed where nothing is lost: half-precision logits, or a float token id that is
// whole, so 3.0 becomes token 3. A fraction, a negative id or integer logits are refused and never
// rounded or clamped.
TEST_F(NemotronFrameDecoderTest, OutputsOfAnotherTypeAreConvertedOrRefused) {
    using platform::ml::MLFeatureDescription;
    const auto logitsOf = [](MLMultiArrayDataType type) {
        return MLFeatureDescription::multiArray("logits", type, {1, 1, 1, 17});
    };
    const auto tokenOf = [](MLMultiArrayDataType type) {
        return MLFeatureDescription::multiArray("token_id", type, {1, 1, 1});
    };
    const OddOutputCase cases[] = {
        {"half-precision logits",
         ownFusedStep(logitsOf(MLMultiArrayDataType::float16),
                      oneHot(MLMultiArrayDataType::float16)),
         false,
         {3},
         ""},
        {"integer logits",
         ownFusedStep(logitsOf(MLMultiArrayDataType::int32), oneHot(MLMultiArrayDataType::int32)),
         false,
         {},
         "Model output logits holds int32"},
        {"a whole float token id",
         ownFusedStep(tokenOf(MLMultiArrayDataType::float32),
                      tokenId(MLMultiArrayDataType::float32, 3)),
         true,
         {3},
         ""},
        {"a fractional token id",
         ownFusedStep(tokenOf(MLMultiArrayDataType::float32),
                      tokenId(MLMultiArrayDataType::float32, 2.5)),
         true,
         {},
         "Triple-fused decoder_joint_argmax failed: token_id 2.5 is not a token id"},
        {"a negative token id",
         ownFusedStep(tokenOf(MLMultiArrayDataType::int32),
                      tokenId(MLMultiArrayDataType::int32, -3)),
         true,
         {},
         "Triple-fused decoder_joint_argmax failed: token_id -3.0 is not a token id"},
        // The state of a wrong shape is taken with its token and refused by the next step.
        {"state of another shape",
         ownFusedStep(logitsOf(MLMultiArrayDataType::float32),
                      oneHot(MLMultiArrayDataType::float32), {1, 1, 640}),
         false,
         {3},
         "has the wrong shape"},
    };
    for (const OddOutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        // Only the encoder is loaded, so the model put in below is the one decode path there is.
        harness.load(variant(harness, {"encoder"}, {}, c.name));
        auto model = testsupport::parakeet::loadProgrammaticModel(
            folder.path() / c.name, std::string("own ") + c.name, c.model);
        (c.argmax ? harness.context.models.decoderJointArgmax
                  : harness.context.models.decoderJoint) = model;
        try {
            harness.decode({.encoded = encoded(), .numEncoderFrames = frameCount});
            EXPECT_TRUE(c.error.empty()) << "no error";
        } catch (const std::exception& error) {
            // Any text contains the empty string, so for a case that should decode this line
            // passes, and the next one reports the unexpected error.
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
            EXPECT_FALSE(c.error.empty()) << error.what();
        }
        // Checked after failures too. With a state of another shape the first step's token 3 stays
        // in the stream although the second step throws, so an error does not roll back tokens
        // already emitted.
        EXPECT_EQ(harness.stream.accumulatedTokenIds, c.expectedTokens);
    }
}

// The outputs are all present and the states are passed through with their right shapes, so only
// the rank of decoder_out is wrong. The error therefore describes the shape instead of saying
// "Decoder failed".
TEST_F(NemotronFrameDecoderTest, ADecoderOutputOfAnotherRankIsRefused) {
    using testsupport::parakeet::floatArray;
    Harness harness;
    harness.load(variant(harness, {"encoder", "decoder", "joint"}, helloOnFrameZero(), "rank"));
    const platform::ml::ProgrammaticModel flat = {
        platform::ml::MLModelDescription::withFeatures(
            {testsupport::parakeet::intArray("token", {1, 1}),
             testsupport::parakeet::intArray("token_length", {1}), floatArray("h_in", {2, 1, 640}),
             floatArray("c_in", {2, 1, 640})},
            {floatArray("decoder_out", {1, 640}), floatArray("h_out", {2, 1, 640}),
             floatArray("c_out", {2, 1, 640})}),
        [](const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
            return MLFeatureDictionary{
                {"decoder_out", MLFeatureValue::fromMultiArray(
                                    MLMultiArray::make({1, 640}, MLMultiArrayDataType::float32))},
                {"h_out", *input.featureValue("h_in")},
                {"c_out", *input.featureValue("c_in")}};
        }};
    harness.context.models.decoder =
        testsupport::parakeet::loadProgrammaticModel(folder.path() / "flat", "flat", flat);
    // The stored options belong to the decoder just replaced and may hold output arrays of its
    // shape, so they are dropped with it and the flat model returns its own.
    harness.context.options.decoder.reset();
    try {
        harness.decode({.encoded = encoded(), .numEncoderFrames = frameCount});
        FAIL() << "decoded a flat decoder output";
    } catch (const ASRError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "ASR processing failed: decoder_out has the shape [1, 640], not [1, _, _]");
    }
}

}  // namespace
}  // namespace sonavex::tests

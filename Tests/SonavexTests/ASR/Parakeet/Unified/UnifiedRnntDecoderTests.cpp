// Greedy decoding of the unified models over encoder outputs the test makes: the symbol limit,
// calls that continue one another, the optional probability, and failures that leave the
// decoder's state as it was.

#include "Sonavex/ASR/Parakeet/Unified/UnifiedRnntDecoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SonavexTests/ASR/Parakeet/SlidingWindow/TDT/Decoder/ProcessingFailure.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using sonavex::UnifiedConfig;
using sonavex::UnifiedRnntDecoder;
using testsupport::parakeet::JointAnswer;
using testsupport::parakeet::JointModelOptions;
using testsupport::parakeet::JointScript;
using testsupport::parakeet::PredictionNetworkOptions;
using testsupport::parakeet::ScriptedModelLog;
using Emission = UnifiedRnntDecoder::Emission;
using ::testing::ElementsAre;

constexpr int blank = 1024;
// The width of the made encoder frames and of the scripted joint, which make() has to keep equal.
// The layout's decoderHidden of 640 is a separate setting.
constexpr int hiddenSize = 8;

UnifiedConfig config(std::int64_t maxSymbols = 10) {
    return {.leftFrames = 70,
            .chunkFrames = 13,
            .rightFrames = 13,
            .sampleRate = 16000,
            .frameSamples = 1280,
            .melFeatures = 128,
            .decoderLayers = 2,
            .decoderHidden = 640,
            .blankIdx = blank,
            .maxSymbolsPerFrame = maxSymbols};
}

// Frames 0 ... frames - 1, each holding its index in feature 0.
std::shared_ptr<platform::ml::MLMultiArray> frames(int count) {
    return testsupport::parakeet::scriptedEncoderOutput(hiddenSize, count, count);
}

// Emits `token` on the frames listed, once each (the frame's next step sees it as the last
// token and answers the blank).
JointScript emitsOn(std::map<int, int> tokenByFrame) {
    // The frame's index is added to the probability so that an emission shows which frame was
    // read: frame 4 gives 4.25. Because a repeat is recognised by the last token alone, two
    // successive listed frames must carry different tokens, or the second would stay blank.
    return [tokenByFrame](const testsupport::parakeet::JointQuery& query) {
        const auto found = tokenByFrame.find(query.frame);
        if (found == tokenByFrame.end() || query.lastToken == found->second) {
            return JointAnswer{.token = blank};
        }
        return JointAnswer{.token = found->second, .probability = 0.25f + query.frame};
    };
}

class UnifiedRnntDecoderTest : public ::testing::Test {
  protected:
    UnifiedRnntDecoder make(JointScript script, PredictionNetworkOptions network = {},
                            JointModelOptions joint = {}, UnifiedConfig layout = config()) {
        // The counter gives each pair of models its own names in the shared folder, so a test can
        // build several decoders.
        const std::string name = "decoder-" + std::to_string(models++);
        // The options are taken by value, so the changes here leave the caller's untouched.
        // Decoders of one test write to the same log, which is why later checks compare counts
        // taken before and after a call.
        network.log = log;
        joint.log = log;
        joint.hiddenSize = hiddenSize;
        joint.topK = false;
        return UnifiedRnntDecoder(
            testsupport::parakeet::loadProgrammaticModel(
                folder.path(), name + "-decoder",
                testsupport::parakeet::scriptedPredictionNetworkModel(network)),
            testsupport::parakeet::loadProgrammaticModel(
                folder.path(), name + "-joint",
                testsupport::parakeet::scriptedJointModel(std::move(script), joint)),
            layout);
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<ScriptedModelLog> log = std::make_shared<ScriptedModelLog>();
    int models = 0;
};

// The script never answers the blank, so only the symbol limit ends a frame: 2 frames of 10 tokens
// give 20 emissions. The last argument, 100, is added to the local frame, which places them at 100
// and 101.
TEST_F(UnifiedRnntDecoderTest, AFrameGivesAtMostTenTokensAndTheDecoderRunsOnlyAfterEmissions) {
    auto decoder = make([](const auto&) { return JointAnswer{.token = 7}; });
    const auto emissions = decoder.decode(frames(2), 0, 2, 100);
    ASSERT_EQ(emissions.size(), 20u);
    EXPECT_EQ(emissions.front(), (Emission{7, 100, 1.0f}));
    EXPECT_EQ(emissions.back(), (Emission{7, 101, 1.0f}));
    // Ten joint calls a frame, none after the tenth emission.
    std::vector<int> queried(10, 0);
    queried.resize(20, 1);
    EXPECT_EQ(log->jointFrames(), queried);
    const auto fed = log->predictionTokens();
    // The start symbol and 20 emissions make 21 runs. The tenth token of a frame is fed as well,
    // although the joint is not asked again on that frame.
    ASSERT_EQ(fed.size(), 21u);
    EXPECT_EQ(fed.front(), blank);  // the start symbol
    EXPECT_EQ(decoder.lastToken(), 7);

    // No symbols at all: the joint never runs.
    auto silent = make([](const auto&) { return JointAnswer{.token = 7}; }, {}, {}, config(0));
    const auto before = log->jointQueries().size();
    EXPECT_TRUE(silent.decode(frames(3), 0, 3, 0).empty());
    EXPECT_EQ(log->jointQueries().size(), before);
}

TEST_F(UnifiedRnntDecoderTest, TwoCallsOverNeighbouringRangesEqualOneCall) {
    const std::map<int, int> tokens = {{1, 5}, {4, 6}, {5, 9}, {8, 5}};
    auto whole = make(emitsOn(tokens));
    const auto once = whole.decode(frames(10), 0, 10, 0);
    auto split = make(emitsOn(tokens));
    // Both calls index into the same encoder output, so the frame offset stays 0 and the second
    // range simply starts at 5.
    auto twice = split.decode(frames(10), 0, 5, 0);
    const auto second = split.decode(frames(10), 5, 10, 0);
    twice.insert(twice.end(), second.begin(), second.end());
    EXPECT_EQ(once, twice);
    EXPECT_THAT(once, ElementsAre(Emission{5, 1, 1.25f}, Emission{6, 4, 4.25f},
                                  Emission{9, 5, 5.25f}, Emission{5, 8, 8.25f}));
    EXPECT_EQ(split.lastToken(), whole.lastToken());
    // The state is the one before the last token was fed: four emissions from zero.
    EXPECT_EQ(split.hState().value(0), 4);
    EXPECT_EQ(whole.hState().value(0), 4);
    // An empty range changes nothing and runs nothing.
    const auto calls = log->predictionTokens().size();
    EXPECT_TRUE(split.decode(frames(10), 3, 3, 0).empty());
    EXPECT_EQ(log->predictionTokens().size(), calls);
}

TEST_F(UnifiedRnntDecoderTest, AJointWithoutAProbabilityGivesZero) {
    // The script still answers 0.25 for this frame, so the expected 0 shows that the value comes
    // from the absent output and not from the script.
    auto decoder = make(emitsOn({{0, 5}}), {}, {.tokenOnly = true});
    EXPECT_THAT(decoder.decode(frames(1), 0, 1, 3), ElementsAre(Emission{5, 3, 0.0f}));
}

TEST_F(UnifiedRnntDecoderTest, MissingOutputsFailAndLeaveTheStateAsItWas) {
    struct Case {
        std::string name;
        PredictionNetworkOptions network;
        JointModelOptions joint;
        std::string failure;
    };
    const Case cases[] = {
        {"decoder without h_out", {.omittedOutputs = {"h_out"}}, {}, "Unified decoder failed"},
        {"decoder without its output",
         {.omittedOutputs = {"decoder"}},
         {},
         "Unified decoder failed"},
        {"joint without token_id",
         {},
         {.omittedOutputs = {"token_id"}},
         "Unified joint decision missing token_id"},
    };
    // Each failure comes at the first run of the model concerned, before a token is emitted. In
    // the joint's case the prediction network has already run on the start symbol, and its new
    // state must not be kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = make(emitsOn({{0, 5}, {2, 6}}), c.network, c.joint);
        const auto h = decoder.hState().value(0);
        EXPECT_EQ(decodertest::processingFailure([&] { decoder.decode(frames(3), 0, 3, 0); }),
                  c.failure);
        // The blank is also the start symbol, so a decoder that failed here still stands at its
        // beginning.
        EXPECT_EQ(decoder.lastToken(), blank);
        EXPECT_EQ(decoder.hState().value(0), h);
    }
}

TEST_F(UnifiedRnntDecoderTest, OutputsAreReadThroughTheirTypeAndRangesStayInside) {
    // Half-precision frames are widened: frame 2 is read as 2.
    auto half = platform::ml::MLMultiArray::make({1, hiddenSize, 3},
                                                 platform::ml::MLMultiArrayDataType::float16);
    for (int t = 0; t < 3; ++t) {
        half->setValue(platform::ml::MLShape{0, 0, t}, t);
    }
    // The script emits only if feature 0 reads as frame 2, and the probability 0.25 + 2 confirms
    // it. Half-precision bits taken for another type would not give that index.
    auto decoder = make(emitsOn({{2, 5}}));
    EXPECT_THAT(decoder.decode(half, 0, 3, 0), ElementsAre(Emission{5, 2, 2.25f}));

    // One decoder serves the four refusals below. Its script answers only blanks, so the failures
    // come from checking the input: an end of 4 beyond 3 frames, a negative start, a missing batch
    // dimension and integer elements.
    auto strict = make(emitsOn({}));
    EXPECT_THAT(decodertest::processingFailure([&] { strict.decode(frames(3), 1, 4, 0); }),
                ::testing::HasSubstr("outside the encoder's 3"));
    EXPECT_THAT(decodertest::processingFailure([&] { strict.decode(frames(3), -1, 2, 0); }),
                ::testing::HasSubstr("outside"));
    const auto flat = platform::ml::MLMultiArray::make({hiddenSize, 3},
                                                       platform::ml::MLMultiArrayDataType::float32);
    EXPECT_THAT(decodertest::processingFailure([&] { strict.decode(flat, 0, 1, 0); }),
                ::testing::HasSubstr("not [1, D, T]"));
    const auto ints = platform::ml::MLMultiArray::make({1, hiddenSize, 3},
                                                       platform::ml::MLMultiArrayDataType::int32);
    EXPECT_THAT(decodertest::processingFailure([&] { strict.decode(ints, 0, 1, 0); }),
                ::testing::HasSubstr("not floats"));
}

}  // namespace

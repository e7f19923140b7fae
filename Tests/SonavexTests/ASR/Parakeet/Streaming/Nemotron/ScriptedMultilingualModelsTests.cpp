// The scripted multilingual models that the recognizer's tests stand on: they keep their tensor
// contracts through real predictions and show what they were fed.

#include "TestSupport/ScriptedMultilingualModels.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace ml = testsupport::multilingual;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// Runs a scripted encoder, a fused decoder-joint and a batched joint through predictions and
// checks both their outputs and the calls they logged. The encoder test hands one prediction's
// results to the next, first as cache arrays and then through a state object, and looks for a mark
// planted in the input. The decode test plants numbers in the frames, the hidden state and the
// decoder output, and reads them back from the outputs and from the queries logged. Its two models
// share one log, so the fused prediction has to run before the batched one for the call indices to
// hold.
std::shared_ptr<MLMultiArray> int32Holding(double value, MLShape shape = {1}) {
    auto array = MLMultiArray::make(std::move(shape), MLMultiArrayDataType::int32);
    array->setValue(0, value);
    return array;
}

MLFeatureValue value(std::shared_ptr<MLMultiArray> array) {
    return MLFeatureValue::fromMultiArray(std::move(array));
}

// Reads the optional feature without a check, so the name must be one the model really answers
// with. For outputs that may be left out, the tests call has_value() on the feature instead.
std::shared_ptr<MLMultiArray> output(const platform::ml::MLFeatureProvider& provider,
                                     const std::string& name) {
    return provider.featureValue(name)->multiArrayValue();
}

class ScriptedMultilingualModelsTest : public ::testing::Test {
  protected:
    // The folder's path is part of the model's name, which keeps equal stems in two fixtures with
    // different folders from meaning the same model. Within one test each stem must still differ.
    std::shared_ptr<platform::ml::MLModel> load(const std::string& stem,
                                                platform::ml::ProgrammaticModel model) {
        return testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "scripted-multilingual:" + folder.path().string() + ":" + stem,
            std::move(model));
    }

    // The mel has 121 columns, 9 carried ones and 8 for each of 14 frames (9 + 8 * 14 = 121),
    // which is why the encoder tests expect 14 frames. The mark 7 sits in column 9 + 24 + 2 = 35,
    // inside frame 3's columns 33 to 40.
    MLFeatureDictionary encoderInputs(std::shared_ptr<MLMultiArray> cacheLen, int prompt) {
        auto mel = MLMultiArray::make({1, 128, 121}, MLMultiArrayDataType::float32);
        // Frame 3's own columns start after the 9 carried ones.
        mel->setValue(MLShape{0, 5, 9 + 8 * 3 + 2}, 7);
        return {{"mel", value(mel)},
                {"mel_length", value(int32Holding(121))},
                {"cache_len", value(std::move(cacheLen))},
                {"prompt_id", value(int32Holding(prompt))}};
    }

    const ml::MultilingualGeometry geometry{};
    testsupport::TemporaryDirectory folder;
};

TEST_F(ScriptedMultilingualModelsTest, EncodersCarryTheirDepthThroughCachesOrState) {
    auto log = std::make_shared<ml::EncoderLog>();
    const auto stateless = load(
        "stateless", ml::scriptedMultilingualEncoder(geometry, {.projected = true, .log = log}));
    auto inputs = encoderInputs(int32Holding(1), 9);
    inputs.emplace("cache_channel", value(MLMultiArray::make(geometry.cacheChannelShape,
                                                             MLMultiArrayDataType::float32)));
    inputs.emplace("cache_time", value(MLMultiArray::make(geometry.cacheTimeShape,
                                                          MLMultiArrayDataType::float32)));
    const auto first = stateless->prediction(MLDictionaryFeatureProvider(inputs));
    // The keys are already in the dictionary, so they have to be replaced; emplace would keep the
    // first call's values and the second call would not see what the first one returned.
    inputs.insert_or_assign("cache_len", value(output(*first, "cache_len_out")));
    inputs.insert_or_assign("cache_time", value(output(*first, "cache_time_out")));
    const auto second = stateless->prediction(MLDictionaryFeatureProvider(inputs));

    const auto encoded = output(*second, "encoded");
    const auto projected = output(*second, "encoder_proj");
    ASSERT_EQ(encoded->shape(), (MLShape{1, 8, 14}));
    ASSERT_EQ(projected->shape(), (MLShape{1, 14, 640}));
    // The two outputs order their axes differently: encoded is [1, feature, frame] and projected
    // is [1, frame, feature]. The same four numbers of frame 3 are therefore read with the last
    // two indices swapped. Feature 0 holds the frame's index, 3, and feature 4 the prompt, 9.
    for (const auto& [feature, expected] : std::map<int, double>{{0, 3}, {1, 14}, {3, 1}, {4, 9}}) {
        EXPECT_EQ(encoded->value(MLShape{0, feature, 3}), expected) << feature;
        EXPECT_EQ(projected->value(MLShape{0, 3, feature}), expected) << feature;
    }
    // Frame 4 must stay 0 here: it shows that the mark in column 35 reaches its own frame and does
    // not spill into the next.
    EXPECT_EQ(encoded->value(MLShape{0, 2, 3}), 7);
    EXPECT_EQ(encoded->value(MLShape{0, 2, 4}), 0);
    ASSERT_EQ(log->calls().size(), 2u);
    EXPECT_EQ(log->calls()[1].window, 1);
    EXPECT_EQ(log->calls()[1].timeCache, 1);
    EXPECT_TRUE(log->calls()[1].cachesFed);

    auto statefulLog = std::make_shared<ml::EncoderLog>();
    const auto stateful = load(
        "stateful",
        ml::scriptedMultilingualEncoder(
            geometry, {.stateful = true, .omittedOutputs = {"encoder_proj"}, .log = statefulLog}));
    const auto state = stateful->makeState();
    auto statefulInputs = encoderInputs(int32Holding(1), 2);
    const auto result = stateful->prediction(MLDictionaryFeatureProvider(statefulInputs), *state);
    EXPECT_FALSE(result->featureValue("cache_time_out").has_value());
    EXPECT_FALSE(result->featureValue("encoder_proj").has_value());
    // Only the log of this second call matters, so its result is dropped. The inputs are the same
    // as before and hold no cache arrays; the state object is the one thing that can carry the
    // depth over, and timeCache reads 1 because of it.
    stateful->prediction(MLDictionaryFeatureProvider(statefulInputs), *state);
    ASSERT_EQ(statefulLog->calls().size(), 2u);
    EXPECT_EQ(statefulLog->calls()[1].timeCache, 1);
    EXPECT_TRUE(statefulLog->calls()[1].withState);
    EXPECT_FALSE(statefulLog->calls()[1].cachesFed);
}

TEST_F(ScriptedMultilingualModelsTest, DecodeModelsAnswerTheScriptForTheFrameTokenAndState) {
    auto log = std::make_shared<ml::DecodeLog>();
    const ml::DecodeModelOptions options{
        .script =
            [](const ml::JointQuery& query) {
                // Frame 2 alone gets the hello token. The logits have 17 entries, so 16 is the
                // last id and serves as the answer for the other frames.
                return ml::JointAnswer{.token = query.frame == 2 ? ml::helloToken : 16};
            },
        .log = log};
    const auto fused = load("b3", ml::scriptedDecoderJointNoEncProj(geometry, options));
    const auto batched =
        load("batched", ml::scriptedJointNoEncProjBatched(geometry, {1, 4, 640}, options, true));
    auto frames = MLMultiArray::make({1, 4, 640}, MLMultiArrayDataType::float32);
    // Each row carries its own index in feature 0 and the prompt in feature 4, the places the
    // encoder's frames use too. The joint can thus tell which frame it is scoring from the row's
    // contents.
    for (int k = 0; k < 4; ++k) {
        frames->setValue(MLShape{0, k, 0}, k);
        frames->setValue(MLShape{0, k, 4}, 9);
    }
    auto hidden = MLMultiArray::make({2, 1, 640}, MLMultiArrayDataType::float32);
    hidden->setValue(0, 4);
    auto row = MLMultiArray::make({1, 1, 640}, MLMultiArrayDataType::float32);
    row->setValue(0, 2);
    const auto step = fused->prediction(MLDictionaryFeatureProvider({
        {"token", value(int32Holding(ml::frTag, {1, 1}))},
        {"token_length", value(int32Holding(1))},
        {"h_in", value(hidden)},
        {"c_in", value(MLMultiArray::make({2, 1, 640}, MLMultiArrayDataType::float32))},
        {"encoder_proj", value(row)},
    }));
    EXPECT_EQ(output(*step, "logits")->value(ml::helloToken), 1);
    // The hidden state went in with 4 as its first element and comes back as 5, one step per token
    // fed. The logged query holds the advanced count, 5, not the 4 that was passed in.
    EXPECT_EQ(output(*step, "h_out")->value(0), 5);
    EXPECT_EQ(output(*step, "c_out")->value(7), ml::frTag);

    auto decoderOut = MLMultiArray::make({1, 640, 1}, MLMultiArrayDataType::float32);
    // The batched joint gets no token input, so the last token it logs has to be read from the
    // decoder output, where it is planted as the first element.
    decoderOut->setValue(0, ml::frTag);
    decoderOut->setValue(1, 5);
    const auto scored = batched->prediction(MLDictionaryFeatureProvider({
        {"encoder_proj", value(frames)},
        {"decoder", value(decoderOut)},
    }));
    const auto logits = output(*scored, "logits");
    EXPECT_EQ(logits->dataType(), MLMultiArrayDataType::float16);
    ASSERT_EQ(logits->shape(), (MLShape{1, 4, 1, 17}));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(logits->value(MLShape{0, k, 0, k == 2 ? ml::helloToken : 16}), 1) << k;
    }
    const auto calls = log->calls();
    // One call from the fused model and one for each of the four batched rows. Row k is logged at
    // index 1 + k, so calls[3] is the row of frame 2.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].model, "decoder_joint_noencproj");
    EXPECT_EQ(calls[0].query.predictionSteps, 5);
    EXPECT_EQ(calls[3].model, "joint_noencproj_batched");
    EXPECT_EQ(calls[3].query.frame, 2);
    EXPECT_EQ(calls[3].query.prompt, 9);
    EXPECT_EQ(calls[3].query.lastToken, ml::frTag);
}

}  // namespace

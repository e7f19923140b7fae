/*
 * Checks the single model calls beneath the decoding loop: one joint call, one prediction step,
 * and the reshaping of the projection that links them. Small in-memory models return chosen
 * arrays, which lets a test supply a wrong type, a wrong length or a missing output and compare
 * the exact error message. Buffers are built from the loaded model's description before a call,
 * and output backings are lent to the shared prediction options only while the call runs. The
 * projection must be normalized to shape [1, 640, 1] before it can serve as the joint model's
 * decoder input.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtModelInference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProcessingFailure.h"
#include "Sonavex/Shared/ANEMemoryUtils.h"
#include "Sonavex/Shared/MLMultiArrayData.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace testsupport::parakeet;
using decodertest::processingFailure;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLShape;
using sonavex::EncoderFrameView;
using sonavex::TdtJointBuffers;
using sonavex::TdtJointDecision;
using sonavex::TdtModelInference;
using ::testing::ElementsAre;
using testsupport::filled;

namespace {

// Only the encoder side is this narrow; the decoder side keeps its full predictionWidth.
constexpr int hidden = 8;

// A joint model that declares and returns exactly the given outputs.
std::shared_ptr<MLModel> jointReturning(const testsupport::TemporaryDirectory& folder,
                                        MLFeatureDictionary outputs) {
    // The declared outputs are derived from the arrays themselves. Even a wrong type or length
    // thus agrees with the model's description, and it is left to the code under test to reject
    // it.
    std::vector<MLFeatureDescription> declared;
    for (const auto& [name, value] : outputs) {
        const auto& array = value.multiArrayValue();
        declared.push_back(
            MLFeatureDescription::multiArray(name, array->dataType(), array->shape()));
    }
    // The inputs are ignored and the outputs are captured by value, so each call returns the same
    // arrays even after the caller's dictionary is gone.
    return loadProgrammaticModel(
        folder.path(), "joint",
        {MLModelDescription::withFeatures({floatArray("encoder_step", {1, hidden, 1}),
                                           floatArray("decoder_step", {1, predictionWidth, 1})},
                                          declared),
         [outputs](const MLFeatureProvider&, platform::ml::MLState*) { return outputs; }});
}

// The three outputs a joint model must have, each a single element of the type the reader expects.
// Top-K outputs are left out, so tests add them when needed.
MLFeatureDictionary decision(int token, float probability, int duration) {
    return {
        {"token_id", MLFeatureValue::fromMultiArray(
                         filled({1, 1, 1}, {double(token)}, MLMultiArrayDataType::int32))},
        {"token_prob", MLFeatureValue::fromMultiArray(
                           filled({1, 1, 1}, {probability}, MLMultiArrayDataType::float32))},
        {"duration", MLFeatureValue::fromMultiArray(
                         filled({1, 1, 1}, {double(duration)}, MLMultiArrayDataType::int32))},
    };
}

// The last dimension is the list length, so this builds top-K ids as well as a token_id with too
// many values.
MLFeatureValue ints(std::vector<double> values) {
    return MLFeatureValue::fromMultiArray(filled({1, 1, static_cast<std::int64_t>(values.size())},
                                                 values, MLMultiArrayDataType::int32));
}

// The float32 counterpart of ints. It is also used to pass ids with the wrong type.
MLFeatureValue floats(std::vector<double> values) {
    return MLFeatureValue::fromMultiArray(filled({1, 1, static_cast<std::int64_t>(values.size())},
                                                 values, MLMultiArrayDataType::float32));
}

// One joint call on frame 0 of a small encoder output.
TdtJointDecision runJoint(const std::shared_ptr<MLModel>& joint, bool needsTopK) {
    // Goes through the same steps a caller needs: a view over the encoder frames, buffers made
    // from this joint's description, then the call, which fills the result passed to it. A
    // malformed output throws out of runJointPrepared, so the check on the backings applies to
    // successful calls.
    const EncoderFrameView frames(scriptedEncoderOutput(hidden, 4, 4), 4, hidden);
    TdtJointBuffers buffers(hidden, joint->description());
    TdtModelInference inference;
    TdtJointDecision result;
    inference.runJointPrepared(frames, 0, *joint, buffers, needsTopK, result);
    EXPECT_TRUE(inference.predictionOptions.outputBackings.empty());  // lent for the call only
    return result;
}

}  // namespace

// One model with top-K outputs is run twice. The first run must leave the lists empty although the
// model returns them, which shows that needsTopK decides and not the presence of the outputs. The
// values are exactly representable as floats, so they can be compared without a tolerance.
TEST(TdtModelInferenceTest, TheJointDecisionIsReadFromTheBackedOutputs) {
    testsupport::TemporaryDirectory folder;
    auto outputs = decision(42, 0.75f, 3);
    outputs.emplace("top_k_ids", ints({42, 7, 9}));
    outputs.emplace("top_k_logits", floats({2.5, 1, 0.5}));
    const auto joint = jointReturning(folder, outputs);

    const auto plain = runJoint(joint, false);
    EXPECT_EQ(plain.token, 42);
    EXPECT_EQ(plain.probability, 0.75f);
    EXPECT_EQ(plain.duration, 3);
    EXPECT_FALSE(plain.hasTopK);
    EXPECT_TRUE(plain.topKIds.empty());

    const auto withTopK = runJoint(joint, true);
    EXPECT_TRUE(withTopK.hasTopK);
    EXPECT_THAT(withTopK.topKIds, ElementsAre(42, 7, 9));
    EXPECT_THAT(withTopK.topKLogits, ElementsAre(2.5f, 1.0f, 0.5f));
}

// The scripted joint works out the frame and the last token from the inputs it receives, so its
// log shows what really arrived.
TEST(TdtModelInferenceTest, TheJointInputsCarryTheFrameAndThePreparedDecoderSide) {
    testsupport::TemporaryDirectory folder;
    auto log = std::make_shared<ScriptedModelLog>();
    const auto joint = loadProgrammaticModel(
        folder.path(), "joint",
        scriptedJointModel([](const JointQuery&) { return JointAnswer{.token = 1}; },
                           {.hiddenSize = hidden, .topK = false, .log = log}));
    const EncoderFrameView frames(scriptedEncoderOutput(hidden, 6, 6), 6, hidden);
    TdtJointBuffers buffers(hidden, joint->description());
    // Writes the decoder side directly, where decoding would put a normalized projection. The call
    // must pass it on untouched.
    buffers.inputProvider->decoderStep()->setValue(0, 31);
    TdtModelInference inference;
    TdtJointDecision result;
    // Frame 4 is used rather than 0, because a copy that ignored the frame index would still look
    // right at frame 0.
    inference.runJointPrepared(frames, 4, *joint, buffers, false, result);
    ASSERT_EQ(log->jointQueries().size(), 1u);
    EXPECT_EQ(log->jointQueries()[0].frame, 4);
    EXPECT_EQ(log->jointQueries()[0].lastToken, 31);
}

// Each case breaks one rule of an otherwise valid decision, and the whole message is compared. The
// numbers in the two type messages are raw data type values: 65568 is float32 and 131104 is int32,
// as supplied by floats and ints.
TEST(TdtModelInferenceTest, MalformedJointOutputsAreNamed) {
    struct Case {
        const char* label;
        MLFeatureDictionary outputs;
        bool needsTopK;
        std::string message;
    };
    // Since jointReturning declares only what it is given, the removed output is missing from the
    // description as well as from the result.
    const auto without = [](const char* name) {
        auto outputs = decision(1, 1, 1);
        outputs.erase(name);
        return outputs;
    };
    const auto with = [](std::vector<std::pair<const char*, MLFeatureValue>> extra) {
        auto outputs = decision(1, 1, 1);
        for (auto& [name, value] : extra) {
            // Assigns rather than inserts: the two-token case has to replace the token_id already
            // there, and a plain insert would keep the valid one.
            outputs.insert_or_assign(name, value);
        }
        return outputs;
    };
    const Case cases[] = {
        {"token", without("token_id"), false, "Joint decision output missing token_id"},
        {"probability", without("token_prob"), false, "Joint decision output missing token_prob"},
        {"duration", without("duration"), false, "Joint decision output missing duration"},
        {"two tokens", with({{"token_id", ints({1, 2})}}), false,
         "Joint decision returned unexpected tensor shapes"},
        {"ids alone", with({{"top_k_ids", ints({1})}}), true,
         "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)"},
        {"logits alone", with({{"top_k_logits", floats({1})}}), true,
         "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)"},
        {"lengths", with({{"top_k_ids", ints({1, 2, 3})}, {"top_k_logits", floats({1, 2})}}), true,
         "Joint decision top-K length mismatch: 3 vs 2"},
        {"float ids", with({{"top_k_ids", floats({1})}, {"top_k_logits", floats({1})}}), true,
         "Expected Int32 for top_k_ids, got 65568"},
        {"integer logits", with({{"top_k_ids", ints({1})}, {"top_k_logits", ints({1})}}), true,
         "Expected Float32 for top_k_logits, got 131104"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::TemporaryDirectory folder;
        const auto joint = jointReturning(folder, c.outputs);
        EXPECT_EQ(processingFailure([&] { runJoint(joint, c.needsTopK); }), c.message);
    }
}

// The ids here are wrong twice over, of float type and without their logits, yet the call succeeds
// because nothing reads them. Asking for top-K from a model that has neither output is no error
// either; only one of the pair without the other is.
TEST(TdtModelInferenceTest, TopKOutputsAreOnlyReadWhenAskedFor) {
    testsupport::TemporaryDirectory folder;
    auto outputs = decision(3, 0.5f, 1);
    outputs.emplace("top_k_ids", floats({1, 2}));  // of the wrong type, but never read
    const auto joint = jointReturning(folder, outputs);
    EXPECT_EQ(runJoint(joint, false).token, 3);

    // A second folder is needed because jointReturning saves each model under the same name.
    testsupport::TemporaryDirectory plainFolder;
    const auto plain = jointReturning(plainFolder, decision(3, 0.5f, 1));
    const auto result = runJoint(plain, true);  // a joint without top-K outputs is fine
    EXPECT_FALSE(result.hasTopK);
}

// The projection may arrive with its 640 features on the middle or the last axis, and both must
// give the same [1, 640, 1] result.
TEST(TdtModelInferenceTest, BothProjectionLayoutsNormalizeIntoThePaddedJointInput) {
    std::vector<double> values(640);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Quarters are exact in float32, up to 639 / 4 = 159.75, so the copies can be compared
        // with plain equality.
        values[i] = static_cast<double>(i) / 4;
    }
    const auto destination = sonavex::ANEMemoryUtils::createAlignedArray(
        {1, 640, 1}, MLMultiArrayDataType::float32, true);
    for (const MLShape& shape : {MLShape{1, 640, 1}, MLShape{1, 1, 640}}) {
        // Clears what the previous layout wrote. No source value is negative, so an element that
        // was not copied would show up as -1.
        sonavex::resetData(*destination, -1);
        const auto returned = TdtModelInference::normalizeDecoderProjection(
            *filled(shape, values, MLMultiArrayDataType::float32), destination);
        // A destination passed in is filled and handed back; it is not replaced by a new array.
        EXPECT_EQ(returned, destination);
        for (std::int64_t i = 0; i < 640; ++i) {
            ASSERT_EQ(destination->value(i), values[static_cast<std::size_t>(i)]);
        }
    }
    // Without a destination a new array is made, in the normalized shape even though the source
    // has its features last.
    const auto fresh = TdtModelInference::normalizeDecoderProjection(
        *filled({1, 1, 640}, values, MLMultiArrayDataType::float32));
    EXPECT_EQ(fresh->shape(), (MLShape{1, 640, 1}));
    EXPECT_EQ(fresh->value(639), values[639]);
}

// Each case has one defect and is valid otherwise, so the message shows which check refused it. A
// shape of [1, 3, 1] has no axis of 640 at all, whereas [1, 640, 2] has one but more than a single
// time step. The last case has a good projection and a bad destination.
TEST(TdtModelInferenceTest, UnusableProjectionsAndDestinationsAreRefused) {
    using Type = MLMultiArrayDataType;
    struct Case {
        MLShape shape;
        Type type;
        MLShape destination;
        std::string message;
    };
    const Case cases[] = {
        {{640, 1}, Type::float32, {1, 640, 1}, "Invalid decoder projection rank: [640, 1]"},
        {{2, 640, 1}, Type::float32, {1, 640, 1}, "Unsupported decoder batch dimension: 2"},
        {{1, 640, 1},
         Type::float16,
         {1, 640, 1},
         "Unsupported decoder projection type: float16 (65552)"},
        {{1, 3, 1},
         Type::float32,
         {1, 640, 1},
         "Decoder projection hidden size mismatch: [1, 3, 1]"},
        {{1, 640, 2},
         Type::float32,
         {1, 640, 1},
         "Decoder projection time axis must be 1: [1, 640, 2]"},
        {{1, 640, 1}, Type::float32, {1, 640, 2}, "Prepared decoder step shape mismatch: 1x640x2"},
    };
    for (const Case& c : cases) {
        // No values are written, since shape and type alone decide these refusals.
        const auto projection = MLMultiArray::make(c.shape, c.type);
        const auto destination = MLMultiArray::make(c.destination, Type::float32);
        EXPECT_EQ(processingFailure([&] {
                      TdtModelInference::normalizeDecoderProjection(*projection, destination);
                  }),
                  c.message);
    }
}

// The state must be updated in place: after two steps it still holds the arrays it started with,
// and these carry the new values.
TEST(TdtModelInferenceTest, ThePredictionNetworkWritesTheNewStateIntoTheStatesOwnArrays) {
    testsupport::TemporaryDirectory folder;
    const auto network = loadProgrammaticModel(
        folder.path(), "decoder", scriptedPredictionNetworkModel({.decoderLayers = 2}));
    sonavex::TdtDecoderState state(2);
    // Handles taken before the first step, so that a swapped array would be noticed afterwards.
    const auto hiddenArray = state.hiddenState;
    const auto cellArray = state.cellState;
    sonavex::TdtPredictionNetworkInputs inputs(network->description());
    TdtModelInference inference;

    // The first projection is dropped on purpose. Two steps are needed to show that the second one
    // starts from the state written by the first, as the hidden count of 2 proves.
    inference.runPredictionNetwork(12, state, *network, inputs);
    const auto projection = inference.runPredictionNetwork(34, state, *network, inputs);

    EXPECT_EQ(state.hiddenState, hiddenArray);
    EXPECT_EQ(state.cellState, cellArray);
    // Two layers of 640 make 1280 elements, so index 1279 is the very last one and a state written
    // for one layer only would fail here.
    EXPECT_EQ(hiddenArray->value(1279), 2.0);  // two steps, every element
    EXPECT_EQ(cellArray->value(0), 34.0);
    EXPECT_EQ(projection->value(0), 34.0);
    EXPECT_TRUE(inference.predictionOptions.outputBackings.empty());
}

// The projection is removed from both the declared and the returned outputs, so the model is
// consistent in itself and merely lacks what the decoder needs.
TEST(TdtModelInferenceTest, APredictionNetworkWithoutAProjectionIsAnError) {
    testsupport::TemporaryDirectory folder;
    auto model = scriptedPredictionNetworkModel({.decoderLayers = 1});
    model.description.outputDescriptionsByName.erase("decoder");
    // Copied before model.function is replaced; the new function calls this copy, and through the
    // member it would end up calling itself.
    const auto inner = model.function;
    model.function = [inner](const MLFeatureProvider& input, platform::ml::MLState* state) {
        auto outputs = inner(input, state);
        outputs.erase("decoder");
        return outputs;
    };
    const auto network = loadProgrammaticModel(folder.path(), "decoder", std::move(model));
    sonavex::TdtDecoderState state(1);
    sonavex::TdtPredictionNetworkInputs inputs(network->description());
    TdtModelInference inference;
    EXPECT_EQ(
        processingFailure([&] { inference.runPredictionNetwork(1, state, *network, inputs); }),
        "Invalid decoder output");
}

// The lists start with leftover values to show that a successful read replaces the contents
// instead of appending. A missing feature returns false and still empties the list, so a caller
// cannot pick up values from an earlier call.
TEST(TdtModelInferenceTest, OutputListsAreAbsentWithoutTheFeature) {
    const platform::ml::MLDictionaryFeatureProvider output({{"top_k_ids", ints({4, 5})}});
    std::vector<int> ids = {99};
    EXPECT_TRUE(TdtModelInference::extractInt32Array(output, "top_k_ids", ids));
    EXPECT_THAT(ids, ElementsAre(4, 5));
    std::vector<float> logits = {1};
    EXPECT_FALSE(TdtModelInference::extractFloat32Array(output, "top_k_logits", logits));
    EXPECT_TRUE(logits.empty());
}

/*
 * Checks that a loaded model can be wrapped so that a caller uses its own feature names and
 * integer widths while the model underneath keeps its own. The binding is checked when bindModel
 * is called, and one that does not fit the model fails there as a load failure. Values are checked
 * later, in each prediction: inputs are converted on the way in and outputs on the way back, and
 * an integer too wide for its target fails that prediction instead of being cut.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelBinding.h"
#include "Platform/ML/MLModelError.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/OnnxTestGraphs.h"

using namespace platform::ml;
using testing::HasSubstr;
using testsupport::filled;
using testsupport::onnxTestGraph;
using testsupport::valuesOf;

namespace {

using Type = MLMultiArrayDataType;

// The test graph "lengths" (features, feature_count int64, token int32 → doubled, frame_count
// int64, next_token int32) bound to an encoder-like contract of the caller's.
MLModelBinding encoderContract() {
    MLModelBinding binding;
    // Each pair runs from the caller's name to the model's. Features left out, such as token and
    // next_token, keep the model's name.
    binding.inputNames = {{"mel", "features"}, {"mel_length", "feature_count"}};
    binding.outputNames = {{"encoder", "doubled"}, {"encoder_length", "frame_count"}};
    // These are the types the caller sees, keyed by the caller's names. They convert in both
    // directions: mel_length widens from int32 to the model's int64, while token narrows from
    // int64 to its int32.
    binding.inputDataTypes = {{"mel_length", Type::int32}, {"token", Type::int64}};
    binding.outputDataTypes = {{"encoder_length", Type::int32}};
    return binding;
}

// Runs a model bound with the contract above: the names and element types here are the caller's,
// so an unbound "lengths" model would not be given the inputs it knows.
std::shared_ptr<MLFeatureProvider> predict(const MLModel& model, double featureCount,
                                           double token) {
    return model.prediction(MLDictionaryFeatureProvider({
        {"mel", MLFeatureValue::fromMultiArray(filled({1, 3}, {1, 2, 3}))},
        {"mel_length", MLFeatureValue::fromMultiArray(filled({1}, {featureCount}, Type::int32))},
        {"token", MLFeatureValue::fromMultiArray(filled({1}, {token}, Type::int64))},
    }));
}

TEST(MLModelBindingTest, TheCallerKeepsItsNamesAndIntegerWidths) {
    const auto model = bindModel(MLModel::load(onnxTestGraph("lengths")), encoderContract());
    const auto& description = model->description();
    EXPECT_EQ(description.inputDescriptionsByName.at("mel_length").multiArrayConstraint->dataType,
              Type::int32);
    EXPECT_EQ(description.inputDescriptionsByName.at("token").multiArrayConstraint->dataType,
              Type::int64);
    // The model's own name is replaced, not kept as a second name for the same input.
    EXPECT_FALSE(description.inputDescriptionsByName.contains("features"));
    EXPECT_EQ(
        description.outputDescriptionsByName.at("encoder_length").multiArrayConstraint->dataType,
        Type::int32);
    EXPECT_EQ(model->location(), onnxTestGraph("lengths"));

    // The values pass through both conversions: 1, 2, 3 come back doubled, the count 3 returns as
    // the length, and token 41 gives 42.
    const auto outputs = predict(*model, 3, 41);
    EXPECT_EQ(valuesOf(*outputs->featureValue("encoder")->multiArrayValue()),
              (std::vector<double>{2, 4, 6}));
    const auto length = outputs->featureValue("encoder_length")->multiArrayValue();
    EXPECT_EQ(length->dataType(), Type::int32);
    // Reads the storage itself as int32, so the element must have been narrowed and not just given
    // another type name.
    EXPECT_EQ(length->data<std::int32_t>()[0], 3);
    const auto next = outputs->featureValue("next_token")->multiArrayValue();
    EXPECT_EQ(next->dataType(), Type::int32);
    EXPECT_EQ(next->value(0), 42);
}

TEST(MLModelBindingTest, IntegersThatDoNotFitTheNarrowerWidthFailTheirPrediction) {
    const auto model = bindModel(MLModel::load(onnxTestGraph("lengths")), encoderContract());
    // Cut to its low 32 bits this would be 0, a plausible token, so a silent conversion would go
    // unnoticed. A double holds the value exactly.
    const double tooWide = 4294967296.0;  // 2^32
    try {
        predict(*model, 3, tooWide);
        FAIL() << "a token beyond int32 passed";
    } catch (const MLModelError& error) {
        EXPECT_EQ(error.errorCase(), MLModelError::Case::inputTypeMismatch);
        EXPECT_THAT(error.what(), HasSubstr("'token'"));
        EXPECT_THAT(error.what(), HasSubstr("4294967296"));
    }

    // The model's int64 passed on as the caller's int32: a value beyond it is refused.
    MLModelBinding wideLengths = encoderContract();
    // Without this entry mel_length stays int64 as in the model, so 2^32 gets in unchanged and
    // first meets a narrower type on the way out, at encoder_length. The predict helper sends an
    // int32 length, hence the inputs written out below.
    wideLengths.inputDataTypes.erase("mel_length");
    const auto wide = bindModel(MLModel::load(onnxTestGraph("lengths")), wideLengths);
    try {
        wide->prediction(MLDictionaryFeatureProvider({
            {"mel", MLFeatureValue::fromMultiArray(filled({1, 1}, {1}))},
            {"mel_length", MLFeatureValue::fromMultiArray(filled({1}, {tooWide}, Type::int64))},
            {"token", MLFeatureValue::fromMultiArray(filled({1}, {1}, Type::int64))},
        }));
        FAIL() << "a length beyond int32 was passed back";
    } catch (const MLModelError& error) {
        // The error case tells the direction: inputTypeMismatch for a value going in,
        // invalidOutput for one coming back. The message uses the caller's name, not frame_count.
        EXPECT_EQ(error.errorCase(), MLModelError::Case::invalidOutput);
        EXPECT_THAT(error.what(), HasSubstr("'encoder_length'"));
    }
}

TEST(MLModelBindingTest, BindingsThatDoNotFitTheModelAreRefused) {
    struct Case {
        const char* label;
        MLModelBinding binding;
        const char* detail;
    };
    using Names = std::map<std::string, std::string>;
    using Types = std::map<std::string, Type>;
    const auto binding = [](Names inputNames, Types inputTypes, Types outputTypes) {
        MLModelBinding made;
        made.inputNames = std::move(inputNames);
        made.inputDataTypes = std::move(inputTypes);
        made.outputDataTypes = std::move(outputTypes);
        return made;
    };
    // The less obvious rows: calling features "token" clashes with the model's own token, which
    // keeps its name; token is int32 already, so asking for int32 is no conversion and is refused;
    // and "encoder" names no output because that row renames none.
    const Case cases[] = {
        {"unknown name", binding({{"mel", "audio"}}, {}, {}), "no input 'audio'"},
        {"two names for one", binding({{"mel", "features"}, {"audio", "features"}}, {}, {}),
         "two inputs are bound to 'features'"},
        {"a name taken twice", binding({{"token", "features"}}, {}, {}),
         "two inputs would be called 'token'"},
        {"a float read as an integer", binding({}, {}, {{"doubled", Type::int32}}),
         "'doubled' cannot be read as int32"},
        {"the same width", binding({}, {{"token", Type::int32}}, {}),
         "'token' cannot be read as int32"},
        {"a type for no feature", binding({}, {}, {{"encoder", Type::int32}}),
         "no output 'encoder'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // No prediction is run, so the refusal has to come from the binding itself.
            bindModel(MLModel::load(onnxTestGraph("lengths")), c.binding);
            ADD_FAILURE() << "bound";
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.errorCase(), MLModelError::Case::modelLoadFailed);
            EXPECT_THAT(error.what(), HasSubstr(onnxTestGraph("lengths").string()));
            EXPECT_THAT(error.what(), HasSubstr(c.detail));
        }
    }
}

}  // namespace

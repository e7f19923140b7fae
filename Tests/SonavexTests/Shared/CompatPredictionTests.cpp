/*
 * Registers a two-element negating model in code, writes a model folder that names it, and loads
 * that folder into an MLModel. It then runs compatPrediction twice: once with an output array
 * supplied by the caller, once with no input at all.
 */
#include "Sonavex/Shared/CompatPrediction.h"

#include <gtest/gtest.h>

#include "Platform/ML/MLModelError.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace platform::ml;

TEST(CompatPredictionTest, RunsThePredictionAndPassesItsErrorsOn) {
    testsupport::TemporaryDirectory directory;
    registerProgrammaticModel(
        "negate", {MLModelDescription::withFeatures(
                       {MLFeatureDescription::multiArray("x", MLMultiArrayDataType::float32, {2})},
                       {MLFeatureDescription::multiArray("y", MLMultiArrayDataType::float32, {2})}),
                   [](const MLFeatureProvider& input, MLState*) {
                       const auto x = input.featureValue("x")->multiArrayValue();
                       auto y = MLMultiArray::make({2}, MLMultiArrayDataType::float32);
                       // These values go into an array made here, so the caller's array can hold
                       // them only if the prediction copies them across.
                       y->setValue(0, -x->value(0));
                       y->setValue(1, -x->value(1));
                       return MLFeatureDictionary{{"y", MLFeatureValue::fromMultiArray(y)}};
                   }});
    writeProgrammaticModelFolder(directory / "negate.mlmodelc", "negate");
    const auto model = MLModel::load(directory / "negate.mlmodelc");

    auto x = MLMultiArray::make({2}, MLMultiArrayDataType::float32);
    x->setValue(0, 3);
    const auto backing = MLMultiArray::make({2}, MLMultiArrayDataType::float32);
    const auto output = sonavex::compatPrediction(
        *model, MLDictionaryFeatureProvider({{"x", MLFeatureValue::fromMultiArray(x)}}),
        MLPredictionOptions{{{"y", backing}}});
    // The output must be the caller's own array, not an equal one.
    EXPECT_EQ(output->featureValue("y")->multiArrayValue(), backing);
    EXPECT_EQ(backing->value(0), -3);

    // The model reads "x", so an empty provider must surface as MLModelError.
    EXPECT_THROW(sonavex::compatPrediction(*model, MLDictionaryFeatureProvider({})), MLModelError);
}

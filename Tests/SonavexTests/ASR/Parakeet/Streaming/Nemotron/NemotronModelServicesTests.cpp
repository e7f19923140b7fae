// Two services of the multilingual model loaders: compute units chosen per model through the
// environment, and output buffers allocated once per model.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronComputeUnitOverride.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronPredictionOptions.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLFeatureDescription;
using platform::ml::MLModelConfiguration;
using platform::ml::MLMultiArrayDataType;

// Checks two helpers used when models are loaded and run. The first turns an environment variable
// into a model configuration: a recognised value yields a configuration with just the units set,
// and otherwise the caller's base comes back. The second looks at a loaded model's output
// descriptions and prepares reusable buffers for the outputs that qualify, or gives no options
// when none do. The override is driven by a table of values with the log captured per case, the
// buffers by small models registered and loaded on the spot.
constexpr const char* variable = "SONAVEX_ENCODER_CU";

TEST(NemotronComputeUnitOverrideTest, AKnownValueInAnyCaseChoosesTheUnitsAlone) {
    MLModelConfiguration base;
    base.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    // Serves as a marker: it survives when the base is returned and is false when a recognised
    // value builds a configuration of its own.
    base.allowLowPrecisionAccumulationOnGPU = true;
    const sonavex::AppLogger logger("NemotronMultilingualStreaming");
    struct Case {
        std::optional<std::string> value;
        MLComputeUnits units;
        bool lowPrecision;
        std::string logged;
    };
    // The value is upper-cased before it is matched and logged, and `cpu` and `cpu_only` mean the
    // same. `cpu_and_ne` picks the units the base already has, so only the low-precision flag
    // tells a match from a fallback there.
    const Case cases[] = {
        {std::nullopt, MLComputeUnits::cpuAndNeuralEngine, true, ""},
        {"cpu", MLComputeUnits::cpuOnly, false, "SONAVEX_ENCODER_CU=CPU \u2192 MLComputeUnits.0"},
        {"Cpu_Only", MLComputeUnits::cpuOnly, false,
         "SONAVEX_ENCODER_CU=CPU_ONLY \u2192 MLComputeUnits.0"},
        {"cpu_and_gpu", MLComputeUnits::cpuAndGPU, false,
         "SONAVEX_ENCODER_CU=CPU_AND_GPU \u2192 MLComputeUnits.1"},
        {"all", MLComputeUnits::all, false, "SONAVEX_ENCODER_CU=ALL \u2192 MLComputeUnits.2"},
        {"cpu_and_ne", MLComputeUnits::cpuAndNeuralEngine, false,
         "SONAVEX_ENCODER_CU=CPU_AND_NE \u2192 MLComputeUnits.3"},
        // Not trimmed: a trailing space matches nothing.
        {"all ", MLComputeUnits::cpuAndNeuralEngine, true,
         "Unknown value for SONAVEX_ENCODER_CU: ALL ; ignoring"},
        {"", MLComputeUnits::cpuAndNeuralEngine, true,
         "Unknown value for SONAVEX_ENCODER_CU: ; ignoring"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        // The variable and the log capture are both created anew for each case and have to be in
        // place before the call, so that the messages belong to this case alone.
        const testsupport::ScopedEnvironmentVariable set(variable, c.value);
        const platform::log::ScopedLogCapture capture;
        const auto chosen = sonavex::computeUnitOverride(variable, base, logger);
        EXPECT_EQ(chosen.computeUnits, c.units);
        EXPECT_EQ(chosen.allowLowPrecisionAccumulationOnGPU, c.lowPrecision);
        const auto logged = capture.messages("NemotronMultilingualStreaming");
        // An unset variable is the normal state and logs nothing, whereas an unrecognised value is
        // reported.
        if (c.logged.empty()) {
            EXPECT_TRUE(logged.empty());
        } else {
            EXPECT_EQ(logged, std::vector<std::string>{c.logged});
        }
    }
}

class NemotronPredictionOptionsTest : public ::testing::Test {
  protected:
    // Registers a model with the given outputs, writes a bundle that refers to it, and loads that
    // bundle. The prediction callback returns nothing because the tests look only at the model's
    // description.
    std::shared_ptr<platform::ml::MLModel> model(std::vector<MLFeatureDescription> outputs) {
        // The counter lets one test make several models, and the folder path keeps names apart
        // between fixtures. The bundle's file name below reuses the same count.
        const std::string name = "options:" + folder.path().string() + std::to_string(++made);
        platform::ml::registerProgrammaticModel(
            name, {platform::ml::MLModelDescription::withFeatures(
                       {MLFeatureDescription::multiArray("x", MLMultiArrayDataType::float32, {1})},
                       std::move(outputs)),
                   [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                       return platform::ml::MLFeatureDictionary{};
                   }});
        const auto path = folder.path() / (std::to_string(made) + ".mlmodelc");
        platform::ml::writeProgrammaticModelFolder(path, name);
        return platform::ml::MLModel::load(path);
    }

    testsupport::TemporaryDirectory folder;
    int made = 0;
};

TEST_F(NemotronPredictionOptionsTest, FixedOutputsGetBuffersAndLoopBackOnesNever) {
    // A missing model is accepted and simply gives no options.
    EXPECT_EQ(sonavex::makePredictionOptions(nullptr), std::nullopt);

    // Both outputs are states fed back into the next call, so neither gets a buffer. With none
    // left, the result is no options at all rather than options with an empty map.
    const auto stateOnly = model(
        {MLFeatureDescription::multiArray("h_out", MLMultiArrayDataType::float32, {2, 1, 640}),
         MLFeatureDescription::multiArray("c_out", MLMultiArrayDataType::float32, {2, 1, 640})});
    EXPECT_EQ(sonavex::makePredictionOptions(stateOnly.get()), std::nullopt);

    // Two of the five outputs qualify. `flexible` has a dimension of 0, so its size is not fixed;
    // `cache_time_out` is fed back as state; `count` is a scalar, not an array.
    const auto mixed =
        model({MLFeatureDescription::multiArray("logits", MLMultiArrayDataType::float16, {1, 1, 9}),
               MLFeatureDescription::multiArray("token_id", MLMultiArrayDataType::int32, {1}),
               MLFeatureDescription::multiArray("flexible", MLMultiArrayDataType::float32, {1, 0}),
               MLFeatureDescription::multiArray("cache_time_out", MLMultiArrayDataType::float32,
                                                {1, 2, 3}),
               MLFeatureDescription::scalar("count", platform::ml::MLFeatureType::int64)});
    const auto options = sonavex::makePredictionOptions(mixed.get());
    ASSERT_TRUE(options);
    // The exact count shows that the other three outputs were left out.
    ASSERT_EQ(options->outputBackings.size(), 2u);
    const auto& logits = options->outputBackings.at("logits");
    // A buffer takes its shape and element type from the output's description, here 1 by 1 by 9 in
    // float16.
    EXPECT_EQ(logits->shape(), (platform::ml::MLShape{1, 1, 9}));
    EXPECT_EQ(logits->dataType(), MLMultiArrayDataType::float16);
    EXPECT_EQ(options->outputBackings.at("token_id")->dataType(), MLMultiArrayDataType::int32);
}

}  // namespace

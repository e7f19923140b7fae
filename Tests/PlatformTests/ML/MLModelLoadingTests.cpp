/*
 * Checks how a path becomes a running model: the first registered backend that accepts the path
 * loads it, and failures arrive as an MLModelError that says what could not be found or read. A
 * programmatic model needs two things at load time, a function registered under a name and a
 * folder whose marker file holds that name. Registrations are shared by the whole process, so the
 * backends added here are removed again by the test that adds them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/OnnxRuntime/OnnxModelBackend.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "PlatformTests/ML/ConstantModel.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace platform::ml;
using mltest::constantModel;
using mltest::predictedValue;

namespace {

// Accepts every path with the given extension and runs a constant model for it.
class ExtensionBackend final : public MLModelBackend {
  public:
    // Builds the model once; the value serves to tell which backend ran a prediction.
    ExtensionBackend(std::string extension, double value)
        : extension_(std::move(extension)), model_(constantModel(value)) {}

    // Looks at the extension alone and never at the disk, so tests can load paths that do not
    // exist.
    bool canLoad(const std::filesystem::path& path) const override {
        return path.extension() == extension_;
    }

    // Hands out a new implementation with its own copy of the model, so a loaded model does not
    // depend on this backend staying alive.
    std::shared_ptr<const MLModelImplementation> load(const std::filesystem::path&,
                                                      const MLModelConfiguration&) const override {
        return std::make_shared<Implementation>(model_);
    }

  private:
    struct Implementation final : MLModelImplementation {
        explicit Implementation(ProgrammaticModel model) : model(std::move(model)) {}
        // The reference points into this object's own copy and is valid as long as the
        // implementation lives.
        const MLModelDescription& description() const override { return model.description; }
        MLFeatureDictionary evaluate(const MLFeatureProvider& input,
                                     MLState* state) const override {
            return model.function(input, state);
        }
        ProgrammaticModel model;
    };

    std::string extension_;
    ProgrammaticModel model_;
};

}  // namespace

TEST(MLModelLoadingTest, AModelFolderLoadsTheProgrammaticModelItNames) {
    testsupport::TemporaryDirectory directory;
    auto model = constantModel(4.5);
    // Metadata is set on the registered model and not in the folder, so finding it after loading
    // shows that the whole description came through the registry.
    model.description.creatorDefinedMetadata = {{"chunk_len", "188"}};
    registerProgrammaticModel("encoder", model);
    const auto folder = directory / "Models/repo/Encoder.mlmodelc";
    writeProgrammaticModelFolder(folder, "encoder");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "coremldata.bin"));

    // Both settings differ from what the test would see if the configuration were dropped on the
    // way: computeUnits is "all" by default.
    MLModelConfiguration configuration;
    configuration.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    const auto loaded = MLModel::load(folder, configuration);

    EXPECT_EQ(predictedValue(*loaded), 4.5);
    EXPECT_EQ(loaded->description().creatorDefinedMetadata.at("chunk_len"), "188");
    EXPECT_EQ(loaded->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(loaded->configuration().allowLowPrecisionAccumulationOnGPU);

    // A loaded model keeps working after its registration is gone.
    unregisterProgrammaticModel("encoder");
    EXPECT_EQ(predictedValue(*loaded), 4.5);
    try {
        MLModel::load(folder);
        ADD_FAILURE() << "an unregistered model loaded";
    } catch (const MLModelError& error) {
        // The folder and its marker are still intact, so a backend accepts the path and then fails
        // on the name. That makes it modelLoadFailed, while a path no backend accepts gives
        // unsupportedModel.
        EXPECT_EQ(error.errorCase(), MLModelError::Case::modelLoadFailed);
        EXPECT_NE(std::string(error.what()).find("'encoder'"), std::string::npos) << error.what();
        EXPECT_EQ(error.path(), folder);
    }
}

TEST(MLModelLoadingTest, PathsNoBackendCanReadFailNamingThePath) {
    testsupport::TemporaryDirectory directory;
    const auto truncated = directory / "Truncated.mlmodelc";
    // The marker is JSON cut off midway; the next one parses but has a number where the name
    // belongs.
    directory.write("Truncated.mlmodelc/coremldata.bin", "{\"programmaticMod");
    const auto wrongMarker = directory / "Other.mlmodelc";
    directory.write("Other.mlmodelc/coremldata.bin", "{\"programmaticModel\": 3}");
    const auto empty = directory / "Empty.mlmodelc";
    std::filesystem::create_directories(empty);
    // Marker text in a plain file does not make a model, as the marker has to lie inside a folder.
    const auto plainFile = directory.write("model.bin", "{\"programmaticModel\": \"x\"}");

    for (const auto& path :
         {directory / "Missing.mlmodelc", truncated, wrongMarker, empty, plainFile}) {
        SCOPED_TRACE(path.string());
        try {
            MLModel::load(path);
            ADD_FAILURE() << "the path loaded";
        } catch (const MLModelError& error) {
            // A broken marker is treated like a missing one: the path counts as not being a model
            // at all, and the error does not speak of a failed load.
            EXPECT_EQ(error.errorCase(), MLModelError::Case::unsupportedModel);
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos);
        }
    }
}

TEST(MLModelLoadingTest, AMissingFunctionOfAMultiFunctionModelIsNamed) {
    testsupport::TemporaryDirectory directory;
    // The last argument registers the model as one function of "pocket_state"; the folder names
    // the model, and the configuration picks the function.
    registerProgrammaticModel("pocket_state", constantModel(1), "generate");
    const auto folder = directory / "pocket_state.mlmodelc";
    writeProgrammaticModelFolder(folder, "pocket_state");
    MLModelConfiguration configuration;
    configuration.functionName = "generate";
    EXPECT_EQ(predictedValue(*MLModel::load(folder, configuration)), 1);

    // The model's name is still found and only the function is missing, so the message must quote
    // the function to be of use.
    configuration.functionName = "prefill";
    try {
        MLModel::load(folder, configuration);
        ADD_FAILURE() << "a missing function loaded";
    } catch (const MLModelError& error) {
        EXPECT_EQ(error.errorCase(), MLModelError::Case::modelLoadFailed);
        EXPECT_NE(std::string(error.what()).find("'prefill'"), std::string::npos) << error.what();
    }
}

TEST(MLModelLoadingTest, TheFirstRegisteredBackendThatAcceptsThePathLoadsIt) {
    // Both accept the same extension, so the predicted 1 or 2 shows which of them was chosen.
    const auto first = std::make_shared<ExtensionBackend>(".fake", 1);
    const auto second = std::make_shared<ExtensionBackend>(".fake", 2);
    registerModelBackend(first);
    registerModelBackend(second);
    EXPECT_EQ(predictedValue(*MLModel::load("/nowhere/model.fake")), 1);

    // With the first gone the next in order takes over, without being registered again.
    unregisterModelBackend(first);
    EXPECT_EQ(predictedValue(*MLModel::load("/nowhere/model.fake")), 2);

    unregisterModelBackend(second);
    EXPECT_THROW(MLModel::load("/nowhere/model.fake"), MLModelError);
    // Only the two built-in backends may remain, in this order. A test in the same process that
    // leaves a backend registered would make this fail.
    EXPECT_EQ(registeredModelBackends(),
              (std::vector{programmaticModelBackend(), platform::ml::onnxModelBackend()}));
}

TEST(MLModelLoadingTest, ComputeUnitsHaveTheirNames) {
    EXPECT_EQ(toString(MLComputeUnits::cpuOnly), "cpuOnly");
    EXPECT_EQ(toString(MLComputeUnits::cpuAndGPU), "cpuAndGPU");
    EXPECT_EQ(toString(MLComputeUnits::all), "all");
    EXPECT_EQ(toString(MLComputeUnits::cpuAndNeuralEngine), "cpuAndNeuralEngine");
    // A configuration nobody has changed allows all compute units.
    EXPECT_EQ(MLModelConfiguration().computeUnits, MLComputeUnits::all);
}

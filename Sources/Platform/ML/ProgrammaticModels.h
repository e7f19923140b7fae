#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelBackend.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLState.h"

namespace platform::ml {

// Models written as code: a description and a function from inputs (and, for a stateful
// model, its state) to every declared output. They are registered under a name, and a
// compiled-model folder on disk stands for one by naming it in its marker file, so such
// folders can be cached, downloaded and loaded like any other model. A source package names
// one in its manifest instead: like a model's source form, it does not load as it is, and
// compiling it gives the compiled-model folder.
using MLModelFunction =
    std::function<MLFeatureDictionary(const MLFeatureProvider& input, MLState* state)>;

// Answers a batch of stateless predictions at once, one dictionary per input meant; without
// one, a batch runs the function input by input.
using MLBatchFunction =
    std::function<std::vector<MLFeatureDictionary>(const std::vector<const MLFeatureProvider*>&)>;

struct ProgrammaticModel {
    MLModelDescription description;
    MLModelFunction function;
    MLBatchFunction batchFunction = {};
};

// The file inside a compiled-model folder that names its programmatic model, as the JSON
// object {"programmaticModel": name}. It is the file every compiled model folder holds.
inline constexpr std::string_view programmaticModelMarkerFileName = "coremldata.bin";

// The file inside a model source package that names its programmatic model, as the JSON
// object {"programmaticModel": name}.
inline constexpr std::string_view programmaticModelSourceFileName = "Manifest.json";

// Registers (or replaces) the model under `name`. A non-empty `functionName` registers one
// function of a multi-function model, loaded with MLModelConfiguration::functionName.
void registerProgrammaticModel(const std::string& name, ProgrammaticModel model,
                               const std::string& functionName = {});
// Removes every function registered under `name`. Models already loaded keep working.
void unregisterProgrammaticModel(const std::string& name);

// Creates `folder` (and its parents) with a marker naming the registered model `name`. Throws
// the platform file error when the folder or the marker cannot be written.
void writeProgrammaticModelFolder(const std::filesystem::path& folder, const std::string& name);

// Creates the source package `package` (and its parents) with a manifest naming the model
// `name`. Throws the platform file error when the folder or the manifest cannot be written.
void writeProgrammaticModelSource(const std::filesystem::path& package, const std::string& name);

// The backend that loads folders holding a marker, and compiles source packages holding a
// manifest into such folders; registered with the model runtime from the start. A folder
// naming no registered model (or function) fails to load with an MLModelError that says so,
// and a package naming no registered model fails to compile.
std::shared_ptr<MLModelBackend> programmaticModelBackend();

}  // namespace platform::ml

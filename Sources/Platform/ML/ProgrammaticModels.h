#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelBackend.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLState.h"

namespace platform::ml {

// Models written as code: a description and a function from inputs (and, for a stateful
// model, its state) to every declared output. They are registered under a name, and a
// compiled-model folder on disk stands for one by naming it in its marker file, so such
// folders can be cached, downloaded and loaded like any other model.
using MLModelFunction =
    std::function<MLFeatureDictionary(const MLFeatureProvider& input, MLState* state)>;

struct ProgrammaticModel {
    MLModelDescription description;
    MLModelFunction function;
};

// The file inside a compiled-model folder that names its programmatic model, as the JSON
// object {"programmaticModel": name}. It is the file every compiled model folder holds.
inline constexpr std::string_view programmaticModelMarkerFileName = "coremldata.bin";

// Registers (or replaces) the model under `name`. A non-empty `functionName` registers one
// function of a multi-function model, loaded with MLModelConfiguration::functionName.
void registerProgrammaticModel(const std::string& name, ProgrammaticModel model,
                               const std::string& functionName = {});
// Removes every function registered under `name`. Models already loaded keep working.
void unregisterProgrammaticModel(const std::string& name);

// Creates `folder` (and its parents) with a marker naming the registered model `name`. Throws
// the platform file error when the folder or the marker cannot be written.
void writeProgrammaticModelFolder(const std::filesystem::path& folder, const std::string& name);

// The backend that loads folders holding a marker; registered with the model runtime from
// the start. A folder naming no registered model (or function) fails to load with an
// MLModelError that says so.
std::shared_ptr<MLModelBackend> programmaticModelBackend();

}  // namespace platform::ml

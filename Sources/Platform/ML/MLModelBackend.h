#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLState.h"

namespace platform::ml {

// A loaded model as a backend runs it.
class MLModelImplementation {
  public:
    virtual ~MLModelImplementation() = default;
    virtual const MLModelDescription& description() const = 0;
    // Computes every output of one prediction from inputs that already satisfy the
    // description. `state` is the caller's state for stateful predictions, null otherwise.
    virtual MLFeatureDictionary evaluate(const MLFeatureProvider& input, MLState* state) const = 0;
};

// Something that can run models stored in some form on disk.
class MLModelBackend {
  public:
    virtual ~MLModelBackend() = default;
    // Whether the path holds a model in this backend's form. Loading asks the registered
    // backends in order and uses the first that answers yes.
    virtual bool canLoad(const std::filesystem::path& path) const = 0;
    // Throws MLModelError when the model cannot be made ready.
    virtual std::shared_ptr<const MLModelImplementation> load(
        const std::filesystem::path& path, const MLModelConfiguration& configuration) const = 0;
};

// The process-wide list of backends. It starts with the programmatic backend alone
// (ProgrammaticModels.h); a backend registered later is asked after those before it.
void registerModelBackend(std::shared_ptr<MLModelBackend> backend);
void unregisterModelBackend(const std::shared_ptr<MLModelBackend>& backend);
std::vector<std::shared_ptr<MLModelBackend>> registeredModelBackends();

}  // namespace platform::ml

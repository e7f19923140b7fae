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
    // Computes the outputs of several stateless predictions, meant as one dictionary per
    // input in input order. This default runs them one by one; a backend with batches of its
    // own may answer with whatever it produced, so callers check the count.
    virtual std::vector<MLFeatureDictionary> evaluateBatch(
        const std::vector<const MLFeatureProvider*>& inputs) const;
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

    // Whether the path holds a model source (a package that does not load as it is) that this
    // backend compiles. Compiling asks the registered backends in order and uses the first
    // that answers yes. A backend that only loads answers no.
    virtual bool canCompile(const std::filesystem::path& source) const;
    // Writes the compiled form of the source as a new folder at `destination`, where nothing
    // exists yet, in a form this backend loads. Throws MLModelError (modelCompilationFailed
    // naming the source) when the source cannot be compiled; whatever it wrote by then is
    // removed by the caller.
    virtual void compile(const std::filesystem::path& source,
                         const std::filesystem::path& destination) const;
};

// The process-wide list of backends. It starts with the programmatic backend
// (ProgrammaticModels.h) and the ONNX Runtime backend (OnnxRuntime/OnnxModelBackend.h); a
// backend registered later is asked after those before it.
void registerModelBackend(std::shared_ptr<MLModelBackend> backend);
void unregisterModelBackend(const std::shared_ptr<MLModelBackend>& backend);
std::vector<std::shared_ptr<MLModelBackend>> registeredModelBackends();

}  // namespace platform::ml

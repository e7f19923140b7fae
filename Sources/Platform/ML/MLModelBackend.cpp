/*
 * Keeps the process-wide list of model backends and supplies the defaults that a simple backend
 * inherits. Access to the list goes through one mutex, and readers get a copy, so backends are
 * queried and run without the lock held. List order is the order of preference.
 */
#include "Platform/ML/MLModelBackend.h"

#include <algorithm>
#include <mutex>

#include "Platform/ML/MLModelError.h"
#include "Platform/ML/OnnxRuntime/OnnxModelBackend.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace platform::ml {

namespace {

struct BackendRegistry {
    std::mutex mutex;
    // The programmatic backend comes first, so it wins when both accept a path.
    std::vector<std::shared_ptr<MLModelBackend>> backends{programmaticModelBackend(),
                                                          onnxModelBackend()};
};

BackendRegistry& backendRegistry() {
    // Never destroyed, so that models may still load while the process winds down.
    static auto* registry = new BackendRegistry();
    return *registry;
}

}  // namespace

std::vector<MLFeatureDictionary> MLModelImplementation::evaluateBatch(
    const std::vector<const MLFeatureProvider*>& inputs) const {
    std::vector<MLFeatureDictionary> outputs;
    outputs.reserve(inputs.size());
    for (const auto* input : inputs) {
        // A batch is stateless, hence the null state. An exception here abandons the whole batch,
        // including the outputs already computed.
        outputs.push_back(evaluate(*input, nullptr));
    }
    return outputs;
}

bool MLModelBackend::canCompile(const std::filesystem::path&) const {
    return false;
}

void MLModelBackend::compile(const std::filesystem::path& source,
                             const std::filesystem::path&) const {
    throw MLModelError::modelCompilationFailed(source, "the model backend does not compile");
}

void registerModelBackend(std::shared_ptr<MLModelBackend> backend) {
    auto& registry = backendRegistry();
    std::lock_guard lock(registry.mutex);
    registry.backends.push_back(std::move(backend));
}

void unregisterModelBackend(const std::shared_ptr<MLModelBackend>& backend) {
    auto& registry = backendRegistry();
    std::lock_guard lock(registry.mutex);
    // Removes every entry holding this pointer, so one call undoes repeated registrations; an
    // unknown backend changes nothing.
    std::erase(registry.backends, backend);
}

std::vector<std::shared_ptr<MLModelBackend>> registeredModelBackends() {
    auto& registry = backendRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.backends;
}

}  // namespace platform::ml

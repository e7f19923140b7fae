/*
 * Wraps the programmatic model backend in one that notes each load's path and configuration before
 * passing the call on. Constructing a recorder registers the wrapper, and destroying it
 * unregisters it. Queries work on a copy of the list taken under the backend's mutex, so loads may
 * go on in other threads meanwhile.
 */
#include "TestSupport/ModelLoadRecorder.h"

#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport {

class ModelLoadRecorder::Backend final : public platform::ml::MLModelBackend {
  public:
    bool canLoad(const std::filesystem::path& path) const override {
        return platform::ml::programmaticModelBackend()->canLoad(path);
    }

    std::shared_ptr<const platform::ml::MLModelImplementation> load(
        const std::filesystem::path& path,
        const platform::ml::MLModelConfiguration& configuration) const override {
        {
            // The lock ends before the real load, so a slow load holds up neither other loads nor
            // loads(). A load that then fails has still been recorded.
            std::lock_guard lock(mutex_);
            loads_.push_back({path, configuration});
        }
        return platform::ml::programmaticModelBackend()->load(path, configuration);
    }

    std::vector<Load> loads() const {
        std::lock_guard lock(mutex_);
        return loads_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::vector<Load> loads_;
};

ModelLoadRecorder::ModelLoadRecorder() : backend_(std::make_shared<Backend>()) {
    // Taking the programmatic backend out and registering it again after the recorder puts the
    // recorder first in registration order.
    const auto programmatic = platform::ml::programmaticModelBackend();
    platform::ml::unregisterModelBackend(programmatic);
    platform::ml::registerModelBackend(backend_);
    platform::ml::registerModelBackend(programmatic);
}

ModelLoadRecorder::~ModelLoadRecorder() {
    platform::ml::unregisterModelBackend(backend_);
}

std::vector<ModelLoadRecorder::Load> ModelLoadRecorder::loads() const {
    return backend_->loads();
}

std::optional<platform::ml::MLComputeUnits> ModelLoadRecorder::unitsOf(
    const std::string& folderName) const {
    std::optional<platform::ml::MLComputeUnits> units;
    for (const Load& load : loads()) {
        if (load.path.filename() == folderName) {
            units = load.configuration.computeUnits;
        }
    }
    return units;
}

}  // namespace testsupport

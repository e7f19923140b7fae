#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModelBackend.h"
#include "Platform/ML/MLModelConfiguration.h"

namespace testsupport {

// Records the configuration every programmatic model is loaded with, so that a test sees which
// compute units a recognizer chose for each of its models. While it lives, a recording backend
// stands ahead of the programmatic one and hands every load on to it.
class ModelLoadRecorder {
  public:
    struct Load {
        std::filesystem::path path;
        platform::ml::MLModelConfiguration configuration;
    };

    ModelLoadRecorder();
    ~ModelLoadRecorder();
    ModelLoadRecorder(const ModelLoadRecorder&) = delete;
    ModelLoadRecorder& operator=(const ModelLoadRecorder&) = delete;

    std::vector<Load> loads() const;
    // The compute units of the last load of a model folder with this name; none when there was
    // none.
    std::optional<platform::ml::MLComputeUnits> unitsOf(const std::string& folderName) const;

  private:
    class Backend;
    std::shared_ptr<Backend> backend_;
};

}  // namespace testsupport

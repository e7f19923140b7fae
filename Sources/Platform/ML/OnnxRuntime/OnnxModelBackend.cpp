/*
 * Picks out ONNX model files by extension and turns away unusable paths and configurations before
 * loadOnnxModel does the real work.
 */
#include "Platform/ML/OnnxRuntime/OnnxModelBackend.h"

#include <system_error>

#include "Platform/ML/MLModelError.h"
#include "Platform/ML/OnnxRuntime/OnnxModel.h"

namespace platform::ml {

namespace {

class OnnxModelBackend final : public MLModelBackend {
  public:
    bool canLoad(const std::filesystem::path& path) const override {
        // The comparison is exact and case-sensitive, so "a.onnx" matches and "a.ONNX" does not.
        // Only the name is read; load checks the file itself.
        return path.extension() == onnxModelExtension;
    }

    std::shared_ptr<const MLModelImplementation> load(
        const std::filesystem::path& path,
        const MLModelConfiguration& configuration) const override {
        // With the error code overload a failed lookup does not throw a filesystem_error, so
        // callers get an MLModelError instead.
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (!std::filesystem::exists(status)) {
            throw MLModelError::modelLoadFailed(path, "no such file");
        }
        if (!std::filesystem::is_regular_file(status)) {
            throw MLModelError::modelLoadFailed(path, "not a file");
        }
        if (configuration.functionName) {
            throw MLModelError::modelLoadFailed(
                path, "an ONNX model has no function named '" + *configuration.functionName + "'");
        }
        return onnx::loadOnnxModel(path, configuration);
    }
};

}  // namespace

std::shared_ptr<MLModelBackend> onnxModelBackend() {
    // Built once, on the first call; later calls share the same stateless object.
    static const auto backend = std::make_shared<OnnxModelBackend>();
    return backend;
}

}  // namespace platform::ml

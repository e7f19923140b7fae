#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform::ml {

// Every failure of the model runtime: bad arrays, inputs, states or output backings, and
// models that cannot be loaded. The message names the feature or path concerned.
class MLModelError : public std::runtime_error {
  public:
    enum class Case {
        invalidMultiArray,
        missingInput,
        inputTypeMismatch,
        inputShapeMismatch,
        invalidState,
        invalidOutputBacking,
        invalidOutput,
        unsupportedModel,
        modelLoadFailed,
        modelCompilationFailed,
        predictionFailed,
    };

    static MLModelError invalidMultiArray(const std::string& detail);
    static MLModelError missingInput(const std::string& featureName);
    static MLModelError inputTypeMismatch(const std::string& featureName,
                                          const std::string& detail);
    static MLModelError inputShapeMismatch(const std::string& featureName,
                                           const std::string& detail);
    static MLModelError invalidState(const std::string& detail);
    static MLModelError invalidOutputBacking(const std::string& featureName,
                                             const std::string& detail);
    static MLModelError invalidOutput(const std::string& featureName, const std::string& detail);
    static MLModelError unsupportedModel(const std::filesystem::path& path);
    static MLModelError modelLoadFailed(const std::filesystem::path& path,
                                        const std::string& detail);
    static MLModelError modelCompilationFailed(const std::filesystem::path& path,
                                               const std::string& detail);
    // The runtime could not compute a prediction from inputs that met the description.
    static MLModelError predictionFailed(const std::filesystem::path& path,
                                         const std::string& detail);

    // The same error about the model at `path`, which the message then names. An error that
    // already names a model is returned as it is.
    MLModelError inModelAt(const std::filesystem::path& path) const;

    Case errorCase() const { return case_; }
    // The feature the error is about; empty when it concerns none.
    const std::string& featureName() const { return featureName_; }
    // The model path the error is about; empty when it concerns none.
    const std::filesystem::path& path() const { return path_; }

  private:
    MLModelError(Case errorCase, const std::string& message, std::string featureName = {},
                 std::filesystem::path path = {});

    Case case_;
    std::string featureName_;
    std::filesystem::path path_;
};

}  // namespace platform::ml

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

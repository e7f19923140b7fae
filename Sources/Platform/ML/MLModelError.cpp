/*
 * Builds the errors of the model runtime. Each factory sets fixed wording around the caller's
 * detail and hands the case, with a feature name or a model path where it has one, to the single
 * private constructor. No factory fills in both; `inModelAt` can add the path afterwards, to an
 * error raised where the model's location was not known.
 */
#include "Platform/ML/MLModelError.h"

namespace platform::ml {

// The base class keeps its own copy of the message, so `what()` does not depend on the caller's
// string.
MLModelError::MLModelError(Case errorCase, const std::string& message, std::string featureName,
                           std::filesystem::path path)
    : std::runtime_error(message),
      case_(errorCase),
      featureName_(std::move(featureName)),
      path_(std::move(path)) {}

// Neither feature nor path is set, so both accessors return empty values and `inModelAt` can still
// name the model.
MLModelError MLModelError::invalidMultiArray(const std::string& detail) {
    return {Case::invalidMultiArray, "Invalid multi-array: " + detail};
}

MLModelError MLModelError::missingInput(const std::string& featureName) {
    return {Case::missingInput, "Missing required input feature '" + featureName + "'",
            featureName};
}

MLModelError MLModelError::inputTypeMismatch(const std::string& featureName,
                                             const std::string& detail) {
    return {Case::inputTypeMismatch,
            "Input feature '" + featureName + "' has the wrong type: " + detail, featureName};
}

MLModelError MLModelError::inputShapeMismatch(const std::string& featureName,
                                              const std::string& detail) {
    return {Case::inputShapeMismatch,
            "Input feature '" + featureName + "' has the wrong shape: " + detail, featureName};
}

MLModelError MLModelError::invalidState(const std::string& detail) {
    return {Case::invalidState, "Invalid model state: " + detail};
}

MLModelError MLModelError::invalidOutputBacking(const std::string& featureName,
                                                const std::string& detail) {
    return {Case::invalidOutputBacking,
            "Output backing for '" + featureName + "' cannot be used: " + detail, featureName};
}

MLModelError MLModelError::invalidOutput(const std::string& featureName,
                                         const std::string& detail) {
    return {Case::invalidOutput, "Model output '" + featureName + "' is invalid: " + detail,
            featureName};
}

MLModelError MLModelError::unsupportedModel(const std::filesystem::path& path) {
    // The empty braces stand for the feature name, which precedes the path in the constructor.
    return {Case::unsupportedModel,
            "No model backend can load the model at " + path.string(),
            {},
            path};
}

MLModelError MLModelError::modelLoadFailed(const std::filesystem::path& path,
                                           const std::string& detail) {
    return {Case::modelLoadFailed,
            "Failed to load the model at " + path.string() + ": " + detail,
            {},
            path};
}

MLModelError MLModelError::modelCompilationFailed(const std::filesystem::path& path,
                                                  const std::string& detail) {
    return {Case::modelCompilationFailed,
            "Failed to compile the model at " + path.string() + ": " + detail,
            {},
            path};
}

MLModelError MLModelError::predictionFailed(const std::filesystem::path& path,
                                            const std::string& detail) {
    return {Case::predictionFailed,
            "Prediction of the model at " + path.string() + " failed: " + detail,
            {},
            path};
}

MLModelError MLModelError::inModelAt(const std::filesystem::path& path) const {
    // An empty `path` would add nothing to the message, so it too returns a plain copy.
    if (!path_.empty() || path.empty()) {
        return *this;
    }
    // The message of a runtime_error cannot be changed, so a new error is built with the same case
    // and feature: "Invalid model state: x" becomes "Invalid model state: x (model at /m)". The
    // original stays as it was, and the caller must use the result.
    return {case_, std::string(what()) + " (model at " + path.string() + ")", featureName_, path};
}

}  // namespace platform::ml

/*
 * Builds the errors for model bundle files: each factory composes the message for its case and
 * then stores the parts it was made from, so that callers can read them without parsing what().
 */
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"

#include <utility>

namespace sonavex {

// Sets only the case and the message; the fields a factory does not fill stay empty.
AsrModelsError::AsrModelsError(Case errorCase, const std::string& message)
    : std::runtime_error(message), case_(errorCase) {}

AsrModelsError AsrModelsError::modelNotFound(std::string name, std::filesystem::path location) {
    // The message must be built before name and location are moved into the error, since a
    // moved-from string no longer has a dependable value.
    AsrModelsError error(Case::modelNotFound,
                         "ASR model '" + name + "' not found at: " + location.string());
    error.name_ = std::move(name);
    error.location_ = std::move(location);
    return error;
}

AsrModelsError AsrModelsError::downloadFailed(std::string detail) {
    AsrModelsError error(Case::downloadFailed, "Failed to download ASR models: " + detail);
    error.detail_ = std::move(detail);
    return error;
}

AsrModelsError AsrModelsError::loadingFailed(std::string detail) {
    AsrModelsError error(Case::loadingFailed, "Failed to load ASR models: " + detail);
    error.detail_ = std::move(detail);
    return error;
}

AsrModelsError AsrModelsError::modelCompilationFailed(std::string detail) {
    AsrModelsError error(Case::modelCompilationFailed,
                         "Failed to compile ASR models: " + detail +
                             ". Try deleting the models and re-downloading.");
    error.detail_ = std::move(detail);
    return error;
}

}  // namespace sonavex

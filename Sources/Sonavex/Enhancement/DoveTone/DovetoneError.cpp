/*
 * Builds the suppressor's exceptions through one factory per case, which pairs the case with its
 * message and fills just the fields that belong to it; the others keep their empty or zero
 * defaults.
 */
#include "Sonavex/Enhancement/DoveTone/DovetoneError.h"

namespace sonavex {

DovetoneError::DovetoneError(Case errorCase, const std::string& description)
    : std::runtime_error(description), case_(errorCase) {}

DovetoneError DovetoneError::modelLoadingFailed(const std::string& detail) {
    DovetoneError error(Case::modelLoadingFailed, "Failed to load DoveTone model: " + detail);
    // Kept without the prefix, so a handler can read the cause without parsing what().
    error.detail_ = detail;
    return error;
}

DovetoneError DovetoneError::lengthMismatch(std::int64_t micCount, std::int64_t referenceCount) {
    DovetoneError error(Case::lengthMismatch,
                        "DoveTone mic (" + std::to_string(micCount) + ") and reference (" +
                            std::to_string(referenceCount) + ") sample counts differ");
    error.micCount_ = micCount;
    error.referenceCount_ = referenceCount;
    return error;
}

DovetoneError DovetoneError::modelProcessingFailed(const std::string& detail) {
    DovetoneError error(Case::modelProcessingFailed, "DoveTone processing failed: " + detail);
    error.detail_ = detail;
    return error;
}

DovetoneError DovetoneError::notInitialized() {
    // The braces call the private constructor, which is open to members.
    return {Case::notInitialized, "DoveTone not initialized"};
}

}  // namespace sonavex

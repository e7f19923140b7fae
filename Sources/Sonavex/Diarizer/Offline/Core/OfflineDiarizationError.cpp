/*
 * Builds the pipeline's errors from a case, a fixed prefix and a detail. The named factories all
 * go through one private constructor, which joins prefix and detail into the message and also
 * keeps the detail by itself.
 */
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"

#include <utility>

namespace sonavex {

// The base class is initialised before the members, so the message is built from `detail` before
// the move empties it.
OfflineDiarizationError::OfflineDiarizationError(Case errorCase, const std::string& prefix,
                                                 std::string detail)
    : std::runtime_error(prefix + detail), case_(errorCase), detail_(std::move(detail)) {}

OfflineDiarizationError OfflineDiarizationError::modelNotLoaded(std::string what) {
    return {Case::modelNotLoaded, "Model not loaded: ", std::move(what)};
}

OfflineDiarizationError OfflineDiarizationError::invalidConfiguration(std::string message) {
    return {Case::invalidConfiguration, "Invalid configuration: ", std::move(message)};
}

OfflineDiarizationError OfflineDiarizationError::invalidBatchSize(std::string message) {
    return {Case::invalidBatchSize, "Invalid batch size: ", std::move(message)};
}

OfflineDiarizationError OfflineDiarizationError::processingFailed(std::string message) {
    return {Case::processingFailed, "Processing failed: ", std::move(message)};
}

OfflineDiarizationError OfflineDiarizationError::exportFailed(std::string message) {
    return {Case::exportFailed, "Failed to export data: ", std::move(message)};
}

OfflineDiarizationError OfflineDiarizationError::noSpeechDetected() {
    // With an empty detail, the prefix alone is the whole message.
    return {Case::noSpeechDetected, "No speech detected in audio", {}};
}

}  // namespace sonavex

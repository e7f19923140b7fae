/*
 * Builds each diarizer failure as a case paired with its message. The constructor is private, so
 * new errors come from the named factories, whose braced returns call it directly. Only
 * processingFailed takes text from its caller and keeps it as the detail.
 */
#include "Sonavex/Shared/DiarizerError.h"

namespace sonavex {

DiarizerError::DiarizerError(Case errorCase, const std::string& message, std::string detail)
    : std::runtime_error(message), case_(errorCase), detail_(std::move(detail)) {}

DiarizerError DiarizerError::notInitialized() {
    return {Case::notInitialized, "Diarization system not initialized. Call initialize() first."};
}

DiarizerError DiarizerError::modelDownloadFailed() {
    return {Case::modelDownloadFailed, "Failed to download required models."};
}

DiarizerError DiarizerError::modelCompilationFailed() {
    return {Case::modelCompilationFailed, "Failed to compile CoreML models."};
}

DiarizerError DiarizerError::embeddingExtractionFailed() {
    return {Case::embeddingExtractionFailed, "Failed to extract speaker embedding from audio."};
}

DiarizerError DiarizerError::invalidAudioData() {
    return {Case::invalidAudioData, "Invalid audio data provided."};
}

DiarizerError DiarizerError::processingFailed(std::string message) {
    // Braced initializers are evaluated left to right, so the full message is joined before the
    // parameter is moved from; ordinary call arguments would not fix that order.
    return {Case::processingFailed, "Processing failed: " + message, std::move(message)};
}

DiarizerError DiarizerError::memoryAllocationFailed() {
    return {Case::memoryAllocationFailed, "Failed to allocate ANE-aligned memory."};
}

DiarizerError DiarizerError::invalidArrayBounds() {
    return {Case::invalidArrayBounds, "Array bounds exceeded for zero-copy view."};
}

}  // namespace sonavex

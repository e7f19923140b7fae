/*
 * Builds the Sortformer exceptions: each factory pairs one case with its message text and passes
 * both to the private constructor, so callers cannot mix them.
 */
#include "Sonavex/Diarizer/Sortformer/SortformerError.h"

namespace sonavex {

// The base class is initialized before the members, so the message is joined while detail is still
// intact; only then is it moved into detail_.
SortformerError::SortformerError(Case errorCase, const std::string& prefix, std::string detail)
    : std::runtime_error(prefix + detail), case_(errorCase), detail_(std::move(detail)) {}

SortformerError SortformerError::modelLoadFailed(std::string detail) {
    // Returning a braced list needs the constructor to stay non-explicit. The prefix carries its
    // own trailing space, as nothing is inserted before the detail.
    return {Case::modelLoadFailed, "Failed to load Sortformer model: ", std::move(detail)};
}

SortformerError SortformerError::preprocessorFailed(std::string detail) {
    return {Case::preprocessorFailed, "Preprocessor failed: ", std::move(detail)};
}

SortformerError SortformerError::inferenceFailed(std::string detail) {
    return {Case::inferenceFailed, "Inference failed: ", std::move(detail)};
}

SortformerError SortformerError::invalidState(std::string detail) {
    return {Case::invalidState, "Invalid state: ", std::move(detail)};
}

SortformerError SortformerError::configurationError(std::string detail) {
    return {Case::configurationError, "Configuration error: ", std::move(detail)};
}

SortformerError SortformerError::insufficientChunkLength(std::string detail) {
    return {Case::insufficientChunkLength, "Insufficient chunk length: ", std::move(detail)};
}

SortformerError SortformerError::insufficientPredsLength(std::string detail) {
    return {Case::insufficientPredsLength, "Insufficient preds length: ", std::move(detail)};
}

SortformerError SortformerError::notInitialized() {
    // The whole message travels as the prefix, so what() is complete although the detail is empty.
    return {
        Case::notInitialized, "Sortformer diarizer not initialized. Call initialize() first.", {}};
}

SortformerError SortformerError::invalidAudioData() {
    return {Case::invalidAudioData, "Invalid audio data provided.", {}};
}

}  // namespace sonavex

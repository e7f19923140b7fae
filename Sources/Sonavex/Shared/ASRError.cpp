/*
 * Builds the recognizers' errors through one factory per case, each pairing the case with its
 * message. Factories that take arguments also store them, so handlers can read the parts without
 * parsing what(). The constructor is private, which makes the factories the way to create a new
 * error.
 */
#include "Sonavex/Shared/ASRError.h"

#include <utility>

namespace sonavex {

ASRError::ASRError(Case errorCase, const std::string& message)
    : std::runtime_error(message), case_(errorCase) {}

ASRError ASRError::processingFailed(std::string detail) {
    // The message is built before detail is moved into the error; the other way round, the text
    // could lose it.
    ASRError error(Case::processingFailed, "ASR processing failed: " + detail);
    error.detail_ = std::move(detail);
    return error;
}

ASRError ASRError::unsupportedPlatform(std::string message) {
    ASRError error(Case::unsupportedPlatform, message);
    error.detail_ = std::move(message);
    return error;
}

ASRError ASRError::streamingConversionFailed(platform::Error underlying) {
    // The description is read here, while underlying is still intact, and the error itself is
    // moved in afterwards.
    ASRError error(Case::streamingConversionFailed,
                   "Streaming audio conversion failed: " + underlying.localizedDescription());
    error.underlying_ = std::move(underlying);
    return error;
}

ASRError ASRError::fileAccessFailed(std::filesystem::path file, platform::Error underlying) {
    // Both the path and the cause go into the message first and are then moved into their fields,
    // which file() and underlying() return.
    ASRError error(Case::fileAccessFailed, "Failed to access audio file at " + file.string() +
                                               ": " + underlying.localizedDescription());
    error.file_ = std::move(file);
    error.underlying_ = std::move(underlying);
    return error;
}

ASRError ASRError::encoderInstantiationFailed(std::string detail) {
    ASRError error(Case::encoderInstantiationFailed,
                   "Encoder ANE program failed to instantiate: " + detail);
    error.detail_ = std::move(detail);
    return error;
}

ASRError ASRError::notInitialized() {
    // Cases without arguments return straight from the constructor, leaving detail and file empty
    // and the underlying error at its default.
    return {Case::notInitialized, "AsrManager not initialized. Call initialize() first."};
}

ASRError ASRError::invalidAudioData() {
    return {Case::invalidAudioData,
            "Invalid audio data provided. Must be at least 300ms of 16kHz audio."};
}

ASRError ASRError::modelLoadFailed() {
    return {Case::modelLoadFailed, "Failed to load Parakeet CoreML models."};
}

ASRError ASRError::modelCompilationFailed() {
    return {Case::modelCompilationFailed,
            "CoreML model compilation failed after recovery attempts."};
}

}  // namespace sonavex

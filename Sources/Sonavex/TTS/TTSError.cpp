/*
 * Builds the four errors, each pairing its case with a finished description and the bare message,
 * so that message() returns the caller's text without the wording that what() puts around it.
 */
#include "Sonavex/TTS/TTSError.h"

namespace sonavex {

TTSError TTSError::downloadFailed(const std::string& message) {
    return {Case::downloadFailed, "Download failed: " + message, {message}};
}

TTSError TTSError::corruptedModel(const std::string& message) {
    return {Case::corruptedModel, "Model " + message + " is corrupted", {message}};
}

TTSError TTSError::modelNotFound(const std::string& message) {
    return {Case::modelNotFound, "Model " + message + " not found", {message}};
}

TTSError TTSError::processingFailed(const std::string& message) {
    return {Case::processingFailed, "Processing failed: " + message, {message}};
}

}  // namespace sonavex

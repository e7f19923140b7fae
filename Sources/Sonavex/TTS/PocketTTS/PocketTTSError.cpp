/*
 * Each factory builds the full sentence for what() and also passes the bare argument as the
 * error's one value, so message() gives back the text without the prefix or suffix added here.
 */
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"

namespace sonavex {

PocketTTSError PocketTTSError::downloadFailed(const std::string& message) {
    return {Case::downloadFailed, "Download failed: " + message, {message}};
}

PocketTTSError PocketTTSError::corruptedModel(const std::string& name) {
    return {Case::corruptedModel, "Model " + name + " is corrupted", {name}};
}

PocketTTSError PocketTTSError::modelNotFound(const std::string& name) {
    return {Case::modelNotFound, "Model " + name + " not found", {name}};
}

PocketTTSError PocketTTSError::processingFailed(const std::string& message) {
    return {Case::processingFailed, "Processing failed: " + message, {message}};
}

}  // namespace sonavex

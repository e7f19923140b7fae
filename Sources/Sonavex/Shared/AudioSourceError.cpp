/*
 * Builds the errors of disk-backed sources: what() carries the prefix, message() the text without
 * it.
 */
#include "Sonavex/Shared/AudioSourceError.h"

#include "Platform/Text/CaseMapping.h"

namespace sonavex {

AudioSourceError::AudioSourceError(const std::string& message)
    : std::runtime_error("Processing failed: " + message), message_(message) {}

AudioSourceError AudioSourceError::processingFailed(const std::string& message) {
    return AudioSourceError(message);
}

// Goes through processingFailed, so "Input" and 16384 read "Processing failed: Failed to allocate
// input buffer (16384 frames)".
AudioSourceError AudioSourceError::failedToAllocateBuffer(std::string_view kind,
                                                          std::int64_t requestedFrames) {
    return processingFailed("Failed to allocate " + platform::text::lowercasedASCII(kind) +
                            " buffer (" + std::to_string(requestedFrames) + " frames)");
}

}  // namespace sonavex

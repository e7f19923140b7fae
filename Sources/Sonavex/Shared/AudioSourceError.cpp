#include "Sonavex/Shared/AudioSourceError.h"

#include <algorithm>
#include <cctype>

namespace sonavex {

AudioSourceError::AudioSourceError(const std::string& message)
    : std::runtime_error("Processing failed: " + message), message_(message) {}

AudioSourceError AudioSourceError::processingFailed(const std::string& message) {
    return AudioSourceError(message);
}

AudioSourceError AudioSourceError::failedToAllocateBuffer(std::string_view kind,
                                                          std::int64_t requestedFrames) {
    std::string lowered(kind);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    return processingFailed("Failed to allocate " + lowered + " buffer (" +
                            std::to_string(requestedFrames) + " frames)");
}

}  // namespace sonavex

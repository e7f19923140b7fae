#include "Sonavex/Shared/AudioStreamError.h"

#include <string>

namespace sonavex {

std::string_view toString(AudioStreamError::Case errorCase) {
    switch (errorCase) {
        case AudioStreamError::Case::bufferTooSmall:
            return "bufferTooSmall";
        case AudioStreamError::Case::invalidChunkSkip:
            return "invalidChunkSkip";
        case AudioStreamError::Case::invalidChunkDuration:
            return "invalidChunkDuration";
    }
    return "unknown";
}

// The cases carry no text of their own; the message names the case.
AudioStreamError::AudioStreamError(Case errorCase)
    : std::runtime_error("AudioStreamError." + std::string(toString(errorCase))),
      case_(errorCase) {}

}  // namespace sonavex

#pragma once

#include <stdexcept>
#include <string_view>

namespace sonavex {

// A streaming buffer was asked for with sizes it cannot honour.
class AudioStreamError : public std::runtime_error {
  public:
    enum class Case { bufferTooSmall, invalidChunkSkip, invalidChunkDuration };

    // The buffer holds less than one chunk.
    static AudioStreamError bufferTooSmall() { return AudioStreamError(Case::bufferTooSmall); }
    // The step between chunks is under one sample or longer than a chunk.
    static AudioStreamError invalidChunkSkip() { return AudioStreamError(Case::invalidChunkSkip); }
    // A chunk would be shorter than one sample.
    static AudioStreamError invalidChunkDuration() {
        return AudioStreamError(Case::invalidChunkDuration);
    }

    Case errorCase() const { return case_; }

  private:
    explicit AudioStreamError(Case errorCase);

    Case case_;
};

std::string_view toString(AudioStreamError::Case errorCase);

}  // namespace sonavex

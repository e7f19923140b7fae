#pragma once

#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of TTSError, which names them TTSError::Case.
enum class TTSErrorCase { downloadFailed, corruptedModel, modelNotFound, processingFailed };

// The failure every synthesizer shares. `what()` is the description shown to people; its one
// value is the message, and two errors are equal when their case and message are.
class TTSError : public CasedError<TTSErrorCase> {
  public:
    using Case = TTSErrorCase;

    // "Download failed: " followed by the message.
    static TTSError downloadFailed(const std::string& message);
    // "Model " followed by the message and " is corrupted".
    static TTSError corruptedModel(const std::string& message);
    // "Model " followed by the message and " not found".
    static TTSError modelNotFound(const std::string& message);
    // "Processing failed: " followed by the message.
    static TTSError processingFailed(const std::string& message);

    const std::string& message() const { return firstValue(); }

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex

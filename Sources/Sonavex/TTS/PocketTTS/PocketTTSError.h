#pragma once

#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of PocketTTSError, which names them PocketTTSError::Case.
enum class PocketTTSErrorCase { downloadFailed, corruptedModel, modelNotFound, processingFailed };

// The Pocket synthesizer's own failures. `what()` is the description shown to people; its one
// value is the message, and two errors are equal when their case and message are. Some callers
// pass a whole sentence as the name of `modelNotFound`; it is wrapped like any other name.
class PocketTTSError : public CasedError<PocketTTSErrorCase> {
  public:
    using Case = PocketTTSErrorCase;

    // "Download failed: " followed by the message.
    static PocketTTSError downloadFailed(const std::string& message);
    // "Model " followed by the name and " is corrupted".
    static PocketTTSError corruptedModel(const std::string& name);
    // "Model " followed by the name and " not found".
    static PocketTTSError modelNotFound(const std::string& name);
    // "Processing failed: " followed by the message.
    static PocketTTSError processingFailed(const std::string& message);

    const std::string& message() const { return firstValue(); }

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex

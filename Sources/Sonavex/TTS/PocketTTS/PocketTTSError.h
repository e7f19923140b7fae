#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// The Pocket synthesizer's own failures. `what()` is the description shown to people; two
// errors are equal when their case and message are. Some callers pass a whole sentence as the
// name of `modelNotFound`; it is wrapped like any other name.
class PocketTTSError : public std::runtime_error {
  public:
    enum class Case { downloadFailed, corruptedModel, modelNotFound, processingFailed };

    // "Download failed: " followed by the message.
    static PocketTTSError downloadFailed(const std::string& message);
    // "Model " followed by the name and " is corrupted".
    static PocketTTSError corruptedModel(const std::string& name);
    // "Model " followed by the name and " not found".
    static PocketTTSError modelNotFound(const std::string& name);
    // "Processing failed: " followed by the message.
    static PocketTTSError processingFailed(const std::string& message);

    Case errorCase() const { return case_; }
    const std::string& message() const { return message_; }

    bool operator==(const PocketTTSError& other) const {
        return case_ == other.case_ && message_ == other.message_;
    }

  private:
    PocketTTSError(Case errorCase, const std::string& description, std::string message);

    Case case_;
    std::string message_;
};

}  // namespace sonavex

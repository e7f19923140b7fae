#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// The failure every synthesizer shares. `what()` is the description shown to people; two errors
// are equal when their case and message are.
class TTSError : public std::runtime_error {
  public:
    enum class Case { downloadFailed, corruptedModel, modelNotFound, processingFailed };

    // "Download failed: " followed by the message.
    static TTSError downloadFailed(const std::string& message);
    // "Model " followed by the message and " is corrupted".
    static TTSError corruptedModel(const std::string& message);
    // "Model " followed by the message and " not found".
    static TTSError modelNotFound(const std::string& message);
    // "Processing failed: " followed by the message.
    static TTSError processingFailed(const std::string& message);

    Case errorCase() const { return case_; }
    const std::string& message() const { return message_; }

    bool operator==(const TTSError& other) const {
        return case_ == other.case_ && message_ == other.message_;
    }

  private:
    TTSError(Case errorCase, const std::string& description, std::string message);

    Case case_;
    std::string message_;
};

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonavex {

// The one error of both Chatterbox synthesizers (multilingual and Nano) and their loaders.
// `what()` is the description shown to people; two errors are equal when their case and
// payload are.
class ChatterboxError : public std::runtime_error {
  public:
    enum class Case {
        downloadFailed,
        modelNotFound,
        malformedAsset,
        unsupportedLanguage,
        textTooLong,
        generationTooLong,
        processingFailed
    };

    // "Chatterbox download failed: " followed by the message.
    static ChatterboxError downloadFailed(const std::string& message);
    // "Chatterbox model not found: " followed by the message.
    static ChatterboxError modelNotFound(const std::string& message);
    // "Chatterbox asset is malformed: " followed by the message.
    static ChatterboxError malformedAsset(const std::string& message);
    // Names the code and lists the supported codes, sorted and joined by ", ".
    static ChatterboxError unsupportedLanguage(const std::string& code);
    // The text's token count against the prefill window left after the voice's conditioning.
    static ChatterboxError textTooLong(std::int64_t tokenCount, std::int64_t budget);
    // The generated speech tokens against the flow bucket left after the voice's prompt, with
    // the budget in seconds of audio (25 tokens a second).
    static ChatterboxError generationTooLong(std::int64_t tokenCount, std::int64_t budget);
    // "Chatterbox synthesis failed: " followed by the message.
    static ChatterboxError processingFailed(const std::string& message);

    Case errorCase() const { return case_; }
    // The message or the language code; empty for the two counted cases.
    const std::string& message() const { return message_; }
    // textTooLong and generationTooLong: the token count and the budget; 0 otherwise.
    std::int64_t tokenCount() const { return tokenCount_; }
    std::int64_t budget() const { return budget_; }

    bool operator==(const ChatterboxError& other) const {
        return case_ == other.case_ && message_ == other.message_ &&
               tokenCount_ == other.tokenCount_ && budget_ == other.budget_;
    }

  private:
    ChatterboxError(Case errorCase, const std::string& description, std::string message,
                    std::int64_t tokenCount = 0, std::int64_t budget = 0);

    Case case_;
    std::string message_;
    std::int64_t tokenCount_;
    std::int64_t budget_;
};

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of ChatterboxError, which names them ChatterboxError::Case.
enum class ChatterboxErrorCase {
    downloadFailed,
    modelNotFound,
    malformedAsset,
    unsupportedLanguage,
    textTooLong,
    generationTooLong,
    processingFailed,
};

// The one error of both Chatterbox synthesizers (multilingual and Nano) and their loaders.
// `what()` is the description shown to people; its values are the message or the language
// code, or for the two counted cases the token count and the budget in decimal, and two errors
// are equal when their case and values are.
class ChatterboxError : public CasedError<ChatterboxErrorCase> {
  public:
    using Case = ChatterboxErrorCase;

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

    // The message or the language code; empty for the two counted cases.
    const std::string& message() const;
    // textTooLong and generationTooLong: the token count and the budget; 0 otherwise.
    std::int64_t tokenCount() const { return tokenCount_; }
    std::int64_t budget() const { return budget_; }

  private:
    using CasedError::CasedError;

    // One of the two counted cases, whose values are the count and the budget.
    static ChatterboxError counted(Case errorCase, const std::string& description,
                                   std::int64_t tokenCount, std::int64_t budget);

    std::int64_t tokenCount_ = 0;
    std::int64_t budget_ = 0;
};

}  // namespace sonavex

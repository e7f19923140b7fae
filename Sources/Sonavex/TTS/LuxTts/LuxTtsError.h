#pragma once

#include <cstdint>
#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of LuxTtsError, which names them LuxTtsError::Case.
enum class LuxTtsErrorCase {
    downloadFailed,
    modelFileNotFound,
    corruptedModel,
    tokenizerFailed,
    invalidPromptAudio,
    inputTooLong,
    degenerateDuration,
    inferenceFailed,
    notInitialized,
};

// The one failure of the LuxTTS synthesizer. `what()` is the description shown to people; two
// errors are equal when their case and values are.
class LuxTtsError : public CasedError<LuxTtsErrorCase> {
  public:
    using Case = LuxTtsErrorCase;

    // "LuxTTS model download failed: <detail>"
    static LuxTtsError downloadFailed(const std::string& detail);
    // "LuxTTS model file not found: <name>"
    static LuxTtsError modelFileNotFound(const std::string& name);
    // "LuxTTS model <name> failed to load: <detail>"
    static LuxTtsError corruptedModel(const std::string& name, const std::string& detail);
    // "LuxTTS tokenizer failure: <detail>"
    static LuxTtsError tokenizerFailed(const std::string& detail);
    // "LuxTTS prompt audio invalid: <detail>"
    static LuxTtsError invalidPromptAudio(const std::string& detail);
    // "LuxTTS input exceeds the fixed CoreML shape bucket: <detail>"
    static LuxTtsError inputTooLong(const std::string& detail);
    // "LuxTTS duration estimate is degenerate: features length <F> < token count <T> yields
    // < 1 frame per token, which would collapse every frame onto the pad slot (prompt too
    // short or too many tokens)"
    static LuxTtsError degenerateDuration(std::int64_t featuresLength, std::int64_t tokenCount);
    // "LuxTTS inference failed at <stage>: <detail>"
    static LuxTtsError inferenceFailed(const std::string& stage, const std::string& detail);
    // "LuxTTS is not initialized. Call initialize() first."
    static LuxTtsError notInitialized();

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavex {

// The one failure of the LuxTTS synthesizer. `what()` is the description shown to people; two
// errors are equal when their case and values are.
class LuxTtsError : public std::runtime_error {
  public:
    enum class Case {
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

    Case errorCase() const { return case_; }
    // The case's values in the order the factory takes them, integers in decimal.
    const std::vector<std::string>& values() const { return values_; }

    bool operator==(const LuxTtsError& other) const {
        return case_ == other.case_ && values_ == other.values_;
    }

  private:
    LuxTtsError(Case errorCase, const std::string& description, std::vector<std::string> values);

    Case case_;
    std::vector<std::string> values_;
};

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

// The engine's front for inverse text normalisation (spoken forms to written forms) of
// recognized text. No normalisation engine is linked into the program, so every operation
// passes its input through unchanged, rule edits are ignored (each one logs a warning) and
// both availability flags are false.
//
// Holds no mutable state: any thread may use `shared()` or any instance at the same time.
class TextNormalizer {
  public:
    TextNormalizer() = default;

    // The one process-wide normalizer, made on first use.
    static TextNormalizer& shared();

    // Whether a native normalisation engine is linked: never.
    bool isNativeAvailable() const { return isNativeAvailable_; }
    // Whether text normalisation (written to spoken) is available: never.
    bool isTnAvailable() const { return false; }

    std::string normalize(std::string_view text) const { return std::string(text); }
    std::string tnNormalize(std::string_view text) const { return std::string(text); }
    std::string normalizeSentence(std::string_view text) const { return std::string(text); }
    std::string tnNormalizeSentence(std::string_view text) const { return std::string(text); }
    // The span limit has nothing to limit.
    std::string normalizeSentence(std::string_view text, std::uint32_t /*maxSpanTokens*/) const {
        return std::string(text);
    }
    ASRResult normalize(const ASRResult& result) const { return result; }

    // Keeps nothing; logs "addRule ignored: NemoTextProcessing engine not linked" at warning
    // (category "ITN") at every call.
    void addRule(std::string_view spoken, std::string_view written) const;
    bool removeRule(std::string_view /*spoken*/) const { return false; }
    void clearRules() const {}
    int ruleCount() const { return 0; }
    // The linked engine's version: none.
    std::optional<std::string> version() const { return std::nullopt; }

  private:
    const bool isNativeAvailable_ = false;
};

}  // namespace sonavex

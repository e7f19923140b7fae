#pragma once

#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of NeuTtsSynthesisError, which names them NeuTtsSynthesisError::Case.
enum class NeuTtsSynthesisErrorCase { missingOutput, noSpeechGenerated, emptyText };

// The failures of one NeuTTS synthesis beyond those of its prompt (NeuTtsPrompt::PromptError).
// The detail is the only value a case carries.
class NeuTtsSynthesisError : public CasedError<NeuTtsSynthesisErrorCase> {
  public:
    using Case = NeuTtsSynthesisErrorCase;

    // "Model output '" + detail + "' missing or has unexpected type": a feature name or a
    // short reason ("unexpected dataType " + raw value).
    static NeuTtsSynthesisError missingOutput(const std::string& detail);
    // "The language model produced no speech tokens".
    static NeuTtsSynthesisError noSpeechGenerated();
    // "The text to speak is empty".
    static NeuTtsSynthesisError emptyText();

    // missingOutput's detail; empty otherwise.
    const std::string& detail() const { return firstValue(); }

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex

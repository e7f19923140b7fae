#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// The failures of one NeuTTS synthesis beyond those of its prompt (NeuTtsPrompt::PromptError).
class NeuTtsSynthesisError : public std::runtime_error {
  public:
    enum class Case { missingOutput, noSpeechGenerated, emptyText };

    // "Model output '" + detail + "' missing or has unexpected type": a feature name or a
    // short reason ("unexpected dataType " + raw value).
    static NeuTtsSynthesisError missingOutput(const std::string& detail);
    // "The language model produced no speech tokens".
    static NeuTtsSynthesisError noSpeechGenerated();
    // "The text to speak is empty".
    static NeuTtsSynthesisError emptyText();

    Case errorCase() const { return case_; }
    // missingOutput's detail; empty otherwise.
    const std::string& detail() const { return detail_; }

  private:
    NeuTtsSynthesisError(Case errorCase, const std::string& description, std::string detail);

    Case case_;
    std::string detail_;
};

}  // namespace sonavex

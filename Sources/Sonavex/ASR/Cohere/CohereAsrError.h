#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// The Cohere recognizer's failures. `what()` is the case's prefix followed by the message.
class CohereAsrError : public std::runtime_error {
  public:
    enum class Case {
        modelNotFound,
        encodingFailed,
        decodingFailed,
        invalidInput,
        generationFailed
    };

    // "Model not found: "
    static CohereAsrError modelNotFound(std::string message);
    // "Encoding failed: "
    static CohereAsrError encodingFailed(std::string message);
    // "Decoding failed: "
    static CohereAsrError decodingFailed(std::string message);
    // "Invalid input: "
    static CohereAsrError invalidInput(std::string message);
    // "Generation failed: "; the recognizer never raises it.
    static CohereAsrError generationFailed(std::string message);

    Case errorCase() const { return case_; }
    const std::string& message() const { return message_; }

  private:
    CohereAsrError(Case errorCase, const std::string& prefix, std::string message);

    Case case_;
    std::string message_;
};

}  // namespace sonavex

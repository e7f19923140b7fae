/*
 * Builds the synthesis errors: each factory pairs a case with its finished message, and the
 * private constructor hands the message to std::runtime_error and keeps the case and detail.
 */
#include "Sonavex/TTS/NeuTts/NeuTtsSynthesisError.h"

#include <utility>

namespace sonavex {

NeuTtsSynthesisError::NeuTtsSynthesisError(Case errorCase, const std::string& description,
                                           std::string detail)
    : std::runtime_error(description), case_(errorCase), detail_(std::move(detail)) {}

// The detail is stored apart from the message too, so code can read it without parsing the text.
NeuTtsSynthesisError NeuTtsSynthesisError::missingOutput(const std::string& detail) {
    return {Case::missingOutput, "Model output '" + detail + "' missing or has unexpected type",
            detail};
}

NeuTtsSynthesisError NeuTtsSynthesisError::noSpeechGenerated() {
    return {Case::noSpeechGenerated, "The language model produced no speech tokens", {}};
}

NeuTtsSynthesisError NeuTtsSynthesisError::emptyText() {
    return {Case::emptyText, "The text to speak is empty", {}};
}

}  // namespace sonavex

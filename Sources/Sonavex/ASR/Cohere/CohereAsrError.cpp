/*
 * Builds the recognizer's errors through one private constructor that the named factories call,
 * each pairing its case with a fixed text prefix, so that what() reads "Decoding failed: ..."
 * while message() returns the part after the prefix.
 */
#include "Sonavex/ASR/Cohere/CohereAsrError.h"

#include <utility>

namespace sonavex {

// The base class is initialised before the members, so the prefixed text is built while message is
// still intact; only then is it moved into message_.
CohereAsrError::CohereAsrError(Case errorCase, const std::string& prefix, std::string message)
    : std::runtime_error(prefix + message), case_(errorCase), message_(std::move(message)) {}

CohereAsrError CohereAsrError::modelNotFound(std::string message) {
    return {Case::modelNotFound, "Model not found: ", std::move(message)};
}

CohereAsrError CohereAsrError::encodingFailed(std::string message) {
    return {Case::encodingFailed, "Encoding failed: ", std::move(message)};
}

CohereAsrError CohereAsrError::decodingFailed(std::string message) {
    return {Case::decodingFailed, "Decoding failed: ", std::move(message)};
}

CohereAsrError CohereAsrError::invalidInput(std::string message) {
    return {Case::invalidInput, "Invalid input: ", std::move(message)};
}

CohereAsrError CohereAsrError::generationFailed(std::string message) {
    return {Case::generationFailed, "Generation failed: ", std::move(message)};
}

}  // namespace sonavex

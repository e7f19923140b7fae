/*
 * Builds the errors for vocabulary files that parse as JSON but have the wrong shape. The
 * constructor is private, so they are made through the factories, which put the path both in the
 * message and in the payload.
 */
#include "Sonavex/ASR/Shared/TokenizerError.h"

#include <string>
#include <utility>

namespace sonavex {

TokenizerError::TokenizerError(Case errorCase, const std::string& message,
                               std::filesystem::path file)
    : std::runtime_error(message), case_(errorCase), file_(std::move(file)) {}

TokenizerError TokenizerError::notAnObject(const std::filesystem::path& file) {
    return {Case::notAnObject, "Vocabulary file is not a JSON object: " + file.string(), file};
}

TokenizerError TokenizerError::nonStringPiece(const std::filesystem::path& file) {
    return {Case::nonStringPiece,
            "Vocabulary file maps a token id to a value that is not a string: " + file.string(),
            file};
}

}  // namespace sonavex

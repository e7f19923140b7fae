/*
 * Builds each kind of failure through the private constructor: only the invalidSize factory passes
 * a wanted and a found size, and the others leave both at the declared default of 0.
 */
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoadError.h"

#include <utility>

namespace sonavex::PocketTtsConstantsLoader {

// The base class is built first and copies the text for what(), so moving it into message_
// afterwards loses nothing.
LoadError::LoadError(Case errorCase, std::string message, std::int64_t expected,
                     std::int64_t actual)
    : std::runtime_error(message),
      case_(errorCase),
      message_(std::move(message)),
      expected_(expected),
      actual_(actual) {}

LoadError LoadError::fileNotFound(const std::string& message) {
    return {Case::fileNotFound, message};
}

LoadError LoadError::invalidSize(const std::string& message, std::int64_t expected,
                                 std::int64_t actual) {
    return {Case::invalidSize, message, expected, actual};
}

LoadError LoadError::malformed(const std::string& message) {
    return {Case::malformed, message};
}

LoadError LoadError::tokenizerLoadFailed(const std::string& message) {
    return {Case::tokenizerLoadFailed, message};
}

}  // namespace sonavex::PocketTtsConstantsLoader

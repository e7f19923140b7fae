/*
 * Builds errors that pair a case, for callers to branch on, with a message kept by the
 * runtime_error base; the constructor is private, so outside code creates them through the named
 * factory functions.
 */
#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"

namespace sonavex {

LSEENDError::LSEENDError(Case errorCase, const std::string& message)
    : std::runtime_error(message), case_(errorCase) {}

LSEENDError LSEENDError::initializationFailed(const std::string& message) {
    return {Case::initializationFailed, message};
}

LSEENDError LSEENDError::inferenceFailed(const std::string& message) {
    return {Case::inferenceFailed, message};
}

LSEENDError LSEENDError::invalidInputSize(const std::string& message) {
    return {Case::invalidInputSize, message};
}

LSEENDError LSEENDError::notInitialized() {
    return {Case::notInitialized, "The LS-EEND diarizer has no model; attach one first."};
}

}  // namespace sonavex

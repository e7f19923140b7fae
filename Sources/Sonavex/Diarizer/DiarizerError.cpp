/*
 * Pairs each failure's fixed message, readable through what(), with a Case value, so the kind of
 * error is kept apart from its text.
 */
#include "Sonavex/Diarizer/DiarizerError.h"

namespace sonavex {

DiarizerError::DiarizerError(Case errorCase, const std::string& message)
    : std::runtime_error(message), case_(errorCase) {}

DiarizerError DiarizerError::memoryAllocationFailed() {
    return {Case::memoryAllocationFailed, "Failed to allocate ANE-aligned memory."};
}

DiarizerError DiarizerError::invalidArrayBounds() {
    return {Case::invalidArrayBounds, "Array bounds exceeded for zero-copy view."};
}

}  // namespace sonavex

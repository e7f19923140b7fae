/*
 * Builds the exception for an ARPA file that cannot be opened, keeping its path beside the
 * message.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPAError.h"

#include <utility>

namespace sonavex {

ARPAError ARPAError::cannotOpen(std::string path) {
    // Composed before the return, which moves the path away.
    const std::string message = "Cannot open ARPA file: " + path;
    return ARPAError(Case::cannotOpen, std::move(path), message);
}

ARPAError::ARPAError(Case errorCase, std::string path, const std::string& message)
    : std::runtime_error(message), case_(errorCase), path_(std::move(path)) {}

}  // namespace sonavex

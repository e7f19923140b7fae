/*
 * Builds each kind of failure with its fixed message prefix, while the text passed by callers
 * stays available apart from it through detail().
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"

namespace sonavex {

// The base class is initialised first, so the message is built before detail is moved into
// detail_.
Nemotron3Error::Nemotron3Error(Case errorCase, const std::string& prefix, std::string detail)
    : std::runtime_error(prefix + detail), case_(errorCase), detail_(std::move(detail)) {}

Nemotron3Error Nemotron3Error::modelLoadFailed(std::string detail) {
    return {Case::modelLoadFailed,
            "Failed to load Nemotron 3 diarization model: ", std::move(detail)};
}

Nemotron3Error Nemotron3Error::inferenceFailed(std::string detail) {
    return {Case::inferenceFailed, "Nemotron 3 diarization inference failed: ", std::move(detail)};
}

Nemotron3Error Nemotron3Error::invalidState(std::string detail) {
    return {Case::invalidState, "Invalid Nemotron 3 diarization state: ", std::move(detail)};
}

}  // namespace sonavex

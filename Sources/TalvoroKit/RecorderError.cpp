/*
 * Each factory ties one error case to its fixed message, since the constructor is private.
 */
#include "TalvoroKit/RecorderError.h"

namespace talvoro::kit {

RecorderError RecorderError::noInput() {
    return RecorderError(Case::noInput, "No microphone is available.");
}

RecorderError RecorderError::unsupportedFormat() {
    return RecorderError(Case::unsupportedFormat, "The microphone's audio format isn't supported.");
}

}  // namespace talvoro::kit

/*
 * Builds the transcriber's error, pairing the case that code tests with the message people read.
 */
#include "TalvoroKit/TranscriberError.h"

namespace talvoro::kit {

TranscriberError TranscriberError::notReady() {
    return TranscriberError(Case::notReady, "The speech model isn't loaded yet.");
}

}  // namespace talvoro::kit

/*
 * Pairs each failure case with its fixed wording; only a load failure also carries a value, the
 * bare message, kept apart from the description so that callers can read it alone.
 */
#include "Sonavex/TTS/G2P/MultilingualG2PError.h"

namespace sonavex {

MultilingualG2PError MultilingualG2PError::modelLoadFailed(const std::string& message) {
    return {Case::modelLoadFailed,
            "Failed to load multilingual G2P CoreML model: " + message,
            {message}};
}

MultilingualG2PError MultilingualG2PError::encoderPredictionFailed() {
    return {Case::encoderPredictionFailed, "Multilingual G2P encoder prediction failed."};
}

MultilingualG2PError MultilingualG2PError::decoderPredictionFailed() {
    return {Case::decoderPredictionFailed, "Multilingual G2P decoder prediction failed."};
}

}  // namespace sonavex

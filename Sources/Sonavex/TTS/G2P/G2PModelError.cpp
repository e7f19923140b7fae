/*
 * Builds each error from its case, its finished description and, for the two load failures, the
 * bare message as a carried value, so that the cause can be read back without the wording around
 * it.
 */
#include "Sonavex/TTS/G2P/G2PModelError.h"

namespace sonavex {

G2PModelError G2PModelError::vocabLoadFailed(const std::string& message) {
    return {Case::vocabLoadFailed, "Failed to load G2P g2p_vocab.json: " + message, {message}};
}

G2PModelError G2PModelError::modelLoadFailed(const std::string& message) {
    return {Case::modelLoadFailed, "Failed to load G2P CoreML model: " + message, {message}};
}

G2PModelError G2PModelError::encoderPredictionFailed() {
    return {Case::encoderPredictionFailed, "G2P encoder prediction failed."};
}

G2PModelError G2PModelError::decoderPredictionFailed() {
    return {Case::decoderPredictionFailed, "G2P decoder prediction failed."};
}

}  // namespace sonavex

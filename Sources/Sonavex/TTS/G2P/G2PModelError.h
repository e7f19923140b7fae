#pragma once

#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of G2PModelError, which names them G2PModelError::Case.
enum class G2PModelErrorCase {
    vocabLoadFailed,
    modelLoadFailed,
    encoderPredictionFailed,
    decoderPredictionFailed,
};

// Failures of the English grapheme-to-phoneme model. `what()` is the description shown to
// people; the message is the only value a case carries, and two errors are equal when their
// case and message are.
class G2PModelError : public CasedError<G2PModelErrorCase> {
  public:
    using Case = G2PModelErrorCase;

    // "Failed to load G2P g2p_vocab.json: " followed by the message.
    static G2PModelError vocabLoadFailed(const std::string& message);
    // "Failed to load G2P CoreML model: " followed by the message.
    static G2PModelError modelLoadFailed(const std::string& message);
    // "G2P encoder prediction failed."
    static G2PModelError encoderPredictionFailed();
    // "G2P decoder prediction failed."
    static G2PModelError decoderPredictionFailed();

    // vocabLoadFailed and modelLoadFailed: the message; empty otherwise.
    const std::string& message() const { return firstValue(); }

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex

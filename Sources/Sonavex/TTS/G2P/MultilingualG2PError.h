#pragma once

#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of MultilingualG2PError, which names them MultilingualG2PError::Case.
enum class MultilingualG2PErrorCase {
    modelLoadFailed,
    encoderPredictionFailed,
    decoderPredictionFailed,
};

// Failures of the multilingual grapheme-to-phoneme model. `what()` is the description shown to
// people; the message is the only value a case carries, and two errors are equal when their
// case and message are.
class MultilingualG2PError : public CasedError<MultilingualG2PErrorCase> {
  public:
    using Case = MultilingualG2PErrorCase;

    // "Failed to load multilingual G2P CoreML model: " followed by the message.
    static MultilingualG2PError modelLoadFailed(const std::string& message);
    // "Multilingual G2P encoder prediction failed."
    static MultilingualG2PError encoderPredictionFailed();
    // "Multilingual G2P decoder prediction failed."
    static MultilingualG2PError decoderPredictionFailed();

    // modelLoadFailed: the message; empty otherwise.
    const std::string& message() const { return firstValue(); }

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex

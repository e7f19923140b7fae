#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the English grapheme-to-phoneme model. `what()` is the description shown to
// people; two errors are equal when their case and message are.
class G2PModelError : public std::runtime_error {
  public:
    enum class Case {
        vocabLoadFailed,
        modelLoadFailed,
        encoderPredictionFailed,
        decoderPredictionFailed
    };

    // "Failed to load G2P g2p_vocab.json: " followed by the message.
    static G2PModelError vocabLoadFailed(const std::string& message);
    // "Failed to load G2P CoreML model: " followed by the message.
    static G2PModelError modelLoadFailed(const std::string& message);
    // "G2P encoder prediction failed."
    static G2PModelError encoderPredictionFailed();
    // "G2P decoder prediction failed."
    static G2PModelError decoderPredictionFailed();

    Case errorCase() const { return case_; }
    // vocabLoadFailed and modelLoadFailed: the message; empty otherwise.
    const std::string& message() const { return message_; }

    bool operator==(const G2PModelError& other) const {
        return case_ == other.case_ && message_ == other.message_;
    }

  private:
    G2PModelError(Case errorCase, const std::string& description, std::string message = {});

    Case case_;
    std::string message_;
};

}  // namespace sonavex

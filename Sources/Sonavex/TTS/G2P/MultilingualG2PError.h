#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the multilingual grapheme-to-phoneme model. `what()` is the description shown to
// people; two errors are equal when their case and message are.
class MultilingualG2PError : public std::runtime_error {
  public:
    enum class Case { modelLoadFailed, encoderPredictionFailed, decoderPredictionFailed };

    // "Failed to load multilingual G2P CoreML model: " followed by the message.
    static MultilingualG2PError modelLoadFailed(const std::string& message);
    // "Multilingual G2P encoder prediction failed."
    static MultilingualG2PError encoderPredictionFailed();
    // "Multilingual G2P decoder prediction failed."
    static MultilingualG2PError decoderPredictionFailed();

    Case errorCase() const { return case_; }
    // modelLoadFailed: the message; empty otherwise.
    const std::string& message() const { return message_; }

    bool operator==(const MultilingualG2PError& other) const {
        return case_ == other.case_ && message_ == other.message_;
    }

  private:
    MultilingualG2PError(Case errorCase, const std::string& description, std::string message = {});

    Case case_;
    std::string message_;
};

}  // namespace sonavex

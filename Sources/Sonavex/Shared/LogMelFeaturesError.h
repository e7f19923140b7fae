/*
 * Defines the exception for unusable log-mel parameters, which handlers can catch as
 * std::runtime_error or by its own type to read the category and number. The factories return the
 * error by value without throwing it, so the caller writes the throw.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonavex {

// A log-mel spectrogram was asked for with parameters it cannot honour.
class AudioMelSpectrogramError : public std::runtime_error {
  public:
    enum class Case {
        invalidSampleRate,
        invalidMelBandCount,
        unsupportedFFTSize,
        invalidHopLength,
        invalidWindowLength,
    };

    static AudioMelSpectrogramError invalidSampleRate(std::int64_t sampleRate);
    static AudioMelSpectrogramError invalidMelBandCount(std::int64_t nMels);
    static AudioMelSpectrogramError unsupportedFFTSize(std::int64_t nFFT);
    static AudioMelSpectrogramError invalidHopLength(std::int64_t hopLength);
    static AudioMelSpectrogramError invalidWindowLength(std::int64_t winLength, std::int64_t nFFT);

    Case errorCase() const { return case_; }
    // The refused value.
    std::int64_t value() const { return value_; }

  private:
    // Private so that outside code builds errors through the factories, which keep category, value
    // and message in agreement.
    AudioMelSpectrogramError(Case errorCase, std::int64_t value, const std::string& message);

    Case case_;
    std::int64_t value_;
};

}  // namespace sonavex

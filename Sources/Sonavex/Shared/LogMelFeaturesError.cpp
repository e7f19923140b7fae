/*
 * Turns each refused spectrogram parameter into an exception carrying a category, the offending
 * number and a readable sentence. Callers go through a static factory, which picks the category
 * and builds the text, then hands all three to the private constructor. The text goes to
 * std::runtime_error and comes back through what(), while the category and number stay available
 * for code that branches on them.
 */
#include "Sonavex/Shared/LogMelFeaturesError.h"

namespace sonavex {

AudioMelSpectrogramError::AudioMelSpectrogramError(Case errorCase, std::int64_t value,
                                                   const std::string& message)
    : std::runtime_error(message), case_(errorCase), value_(value) {}

AudioMelSpectrogramError AudioMelSpectrogramError::invalidSampleRate(std::int64_t sampleRate) {
    // The braces call the private three-argument constructor implicitly, so marking that
    // constructor explicit would stop this and the other factories compiling.
    return {Case::invalidSampleRate, sampleRate,
            "Invalid sample rate " + std::to_string(sampleRate) + " Hz: it must be positive"};
}

AudioMelSpectrogramError AudioMelSpectrogramError::invalidMelBandCount(std::int64_t nMels) {
    return {Case::invalidMelBandCount, nMels,
            "Invalid mel band count " + std::to_string(nMels) + ": it must be positive"};
}

AudioMelSpectrogramError AudioMelSpectrogramError::unsupportedFFTSize(std::int64_t nFFT) {
    return {Case::unsupportedFFTSize, nFFT,
            "Unsupported FFT size " + std::to_string(nFFT) + ": no transform of that length"};
}

AudioMelSpectrogramError AudioMelSpectrogramError::invalidHopLength(std::int64_t hopLength) {
    return {Case::invalidHopLength, hopLength,
            "Invalid hop length " + std::to_string(hopLength) + ": it must be at least 1 sample"};
}

AudioMelSpectrogramError AudioMelSpectrogramError::invalidWindowLength(std::int64_t winLength,
                                                                       std::int64_t nFFT) {
    // The window length is the stored value; the FFT size survives in the message alone, as the
    // upper limit.
    return {Case::invalidWindowLength, winLength,
            "Invalid window length " + std::to_string(winLength) +
                ": it must be between 1 and the FFT size " + std::to_string(nFFT)};
}

}  // namespace sonavex

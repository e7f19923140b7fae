#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Platform/DSP/PowerFilterbank.h"

namespace sonavex {

// The normalised log-mel spectrogram of a reference recording (mono float samples at 24 kHz),
// as the reference encoder takes it: reflect padding of nFFT / 2 on each side, a periodic Hann
// window of winLength centred in nFFT, the unscaled power spectrum, an HTK-scale triangular
// filterbank without area normalisation laid out for `filterSampleRate` (16 kHz, not the audio's
// rate), then (ln(energy + logEpsilon) - mean) / std.
//
// Tables are built once; compute() only reads them and makes its own transform and buffers, so
// it may run on several threads at once.
class StyleTTS2MelExtractor {
  public:
    struct Mel {
        // Band-major: band b of frame t at b * frames + t.
        std::vector<float> mel;
        std::int64_t frames = 0;
    };

    // Throws std::invalid_argument unless 0 < winLength <= nFFT, hopLength > 0, nMels > 0 and
    // filterSampleRate > 0.
    StyleTTS2MelExtractor(int nFFT, int winLength, int hopLength, int nMels, int filterSampleRate,
                          float mean, float std, float logEpsilon);

    // (padded - nFFT) / hop + 1 frames of the padded audio; none when the padded audio is
    // shorter than nFFT (never with a padding of nFFT / 2 and an even nFFT). Empty audio pads
    // to zeros and gives one frame.
    Mel compute(std::span<const float> audio) const;

    // nFFT values: (nFFT - winLength) / 2 zeros, (1 - cos(i x 6.283185 / winLength)) / 2 for
    // i below winLength, zeros to the end.
    const std::vector<float>& window() const { return window_; }
    // nMels rows of nFFT / 2 + 1 weights; bin k stands for k x (sampleRate / nFFT) Hz.
    const std::vector<std::vector<float>>& filterbank() const { return filterbankRows_; }

  private:
    int nFFT_;
    int winLength_;
    int hopLength_;
    int nMels_;
    float mean_;
    float std_;
    float logEps_;
    std::vector<float> window_;
    std::vector<std::vector<float>> filterbankRows_;
    platform::dsp::PowerFilterbank filterbank_;
};

}  // namespace sonavex

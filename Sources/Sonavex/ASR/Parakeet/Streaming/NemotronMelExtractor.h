#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

// The 128-band log-mel front end of the English and multilingual streaming transducers: 16 kHz,
// FFT 512, window 400 (symmetric Hann), hop 160, 0 to 8,000 Hz, pre-emphasis 0.97 from a zero
// sample before every chunk, centre padding of 256 samples, 2^-24 added before the natural
// logarithm, no normalisation. A chunk of N samples gives floor((N + 112) / 160) + 1 frames.
// The unified recognizer's extractor is built on its front end.
//
// Its log-mel object keeps scratch buffers: one extractor computes one chunk at a time.
class NemotronMelExtractor {
  public:
    static constexpr int hopLength = 160;

    explicit NemotronMelExtractor(int nMels = 128);

    // The front end's settings with `nMels` bands; the unified models' features share them.
    static AudioMelSpectrogram::Configuration frontEnd(std::int64_t nMels);

    int nMels() const { return nMels_; }

    // Float32 [1, nMels, frames], element (0, m, t) band m of frame t; an empty chunk gives
    // zeros [1, nMels, 1].
    std::shared_ptr<platform::ml::MLMultiArray> melSpectrogram(std::span<const float> samples);

  private:
    AudioMelSpectrogram mel_;
    int nMels_;
};

}  // namespace sonavex

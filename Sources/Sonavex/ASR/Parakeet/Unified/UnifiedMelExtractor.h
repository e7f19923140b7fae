#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

// The unified encoders' features of one window: the engine's log-mel front end (16 kHz, FFT
// 512, hop 160, symmetric Hann window of 400, 0 to 8,000 Hz, pre-emphasis 0.97 from a zero
// sample, centre padding, 2^-24 added before the natural logarithm), exactly totalFrames
// frames, each band normalised to zero mean and unit deviation over the frames of real audio,
// the frames past them zero.
//
// Its front end keeps scratch buffers: one extractor computes one window at a time.
class UnifiedMelExtractor {
  public:
    static constexpr std::int64_t hopLength = 160;

    struct Features {
        // Float32 [1, nMels, totalFrames], element (0, m, t) band m of frame t.
        std::shared_ptr<platform::ml::MLMultiArray> mel;
        // Int32 [1]: the frames of real audio.
        std::shared_ptr<platform::ml::MLMultiArray> length;
    };

    // `windowSamples` is the samples of one model window; totalFrames is windowSamples / 160 + 1.
    UnifiedMelExtractor(std::int64_t nMels, std::int64_t windowSamples);

    std::int64_t nMels() const { return nMels_; }
    std::int64_t windowSamples() const { return windowSamples_; }
    std::int64_t totalFrames() const { return totalFrames_; }

    // `window` holds the window's audio from its start, zero-padded at the end; its first
    // `validCount` samples are real. The frames of real audio are min(totalFrames, validCount /
    // 160); without any, the features are all zero and the length 0. A band's deviation divides
    // its squared deviations by the frame count less one (at least 1), and 0.00001 is added to
    // it.
    Features features(std::span<const float> window, std::int64_t validCount);

  private:
    AudioMelSpectrogram mel_;
    std::int64_t nMels_;
    std::int64_t windowSamples_;
    std::int64_t totalFrames_;
};

}  // namespace sonavex

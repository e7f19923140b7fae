#pragma once

// The peer of a feature front end: the batched real-input transforms of the same frames,
// each frame's window of samples copied where the front end puts its windowed samples.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Platform/DSP/RealDFTBatch.h"

namespace bench {

// Transforms `frames` frames of `window` samples every `hop`, centred in `fftSize`, a block
// of `framesPerBlock` at a time.
class BareTransforms {
  public:
    BareTransforms(std::size_t fftSize, std::size_t window, std::size_t hop,
                   std::size_t framesPerBlock = 32)
        : hop_(hop),
          window_(window),
          windowOffset_((fftSize - window) / 2),
          transform_(*platform::dsp::RealDFTBatch::forward(fftSize, framesPerBlock)) {}

    void run(const std::vector<float>& audio, std::size_t frames) {
        const std::size_t block = transform_.frameCount();
        for (std::size_t first = 0; first < frames; first += block) {
            for (std::size_t b = 0; b < block && first + b < frames; ++b) {
                const std::size_t offset = std::min((first + b) * hop_, audio.size() - window_);
                std::copy_n(
                    audio.begin() + static_cast<std::ptrdiff_t>(offset), window_,
                    transform_.frame(b).begin() + static_cast<std::ptrdiff_t>(windowOffset_));
            }
            transform_.execute();
            benchmark::DoNotOptimize(transform_.real().data());
            benchmark::DoNotOptimize(transform_.imag().data());
        }
    }

  private:
    std::size_t hop_;
    std::size_t window_;
    std::size_t windowOffset_;
    platform::dsp::RealDFTBatch transform_;
};

}  // namespace bench

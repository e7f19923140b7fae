#pragma once

// A steady 440 Hz tone for benchmarks whose models do not listen: the same samples every run.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace bench {

inline std::vector<float> tone(std::size_t samples) {
    std::vector<float> audio(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        audio[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 *
                                                      static_cast<double>(i) / 16000.0));
    }
    return audio;
}

}  // namespace bench

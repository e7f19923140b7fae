#pragma once

// A steady 440 Hz tone for benchmarks whose models do not listen: the same samples every run.

#include <cstddef>
#include <vector>

#include "TestSupport/AudioTestSignals.h"

namespace bench {

inline std::vector<float> tone(std::size_t samples) {
    return audiotest::sine(440.0, 16000.0, samples, 0.3f);
}

}  // namespace bench

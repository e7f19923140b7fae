#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace testsupport {

// `count` values drawn evenly from [-amplitude, amplitude], the same for the same seed.
inline std::vector<float> uniformRandomValues(std::size_t count, unsigned seed,
                                              float amplitude = 1.0f) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> values(count);
    for (float& value : values) {
        value = distribution(generator);
    }
    return values;
}

// Noise-like audio: `count` samples drawn evenly from [-amplitude, amplitude], the same for the
// same seed.
inline std::vector<float> noise(std::size_t count, unsigned seed = 1, float amplitude = 0.5f) {
    return uniformRandomValues(count, seed, amplitude);
}

}  // namespace testsupport

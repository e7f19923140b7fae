#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace speakertest {

// The unit vector along axis `index`.
inline std::vector<float> axis(std::size_t index, std::size_t length = 256) {
    std::vector<float> vector(length, 0.0f);
    vector[index] = 1.0f;
    return vector;
}

// A unit vector whose cosine with axis `base` is `cosine`, leaning towards axis `base` + 1.
inline std::vector<float> atCosine(float cosine, std::size_t base = 0) {
    std::vector<float> vector(256, 0.0f);
    vector[base] = cosine;
    vector[base + 1] = std::sqrt(1 - cosine * cosine);
    return vector;
}

}  // namespace speakertest

#pragma once

#include <cstddef>
#include <vector>

namespace testsupport {

// `count` values rising by `step` from `first`, so that every value shows where it came from.
inline std::vector<float> ramp(std::size_t count, float first = 0.0f, float step = 1.0f) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = first + step * static_cast<float>(i);
    }
    return values;
}

// `count` values that rise from `base` by `height` over every `period` values and start again.
inline std::vector<float> sawtooth(std::size_t count, std::size_t period, float base,
                                   float height) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = base + height * static_cast<float>(i % period) / static_cast<float>(period);
    }
    return values;
}

}  // namespace testsupport

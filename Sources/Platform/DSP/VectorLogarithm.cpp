// Built with fast-math (see CMakeLists.txt) so that the compiler may call the C library's
// vector logarithm for whole loops; nothing else lives in this file.
#include "Platform/DSP/VectorLogarithm.h"

#include <math.h>

#include <cstddef>

namespace platform::dsp {

void logarithmAfterAdding(std::span<const float> values, float offset, std::span<float> out) {
    const float* in = values.data();
    float* result = out.data();
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = logf(in[i] + offset);
    }
}

void logarithmWithFloor(std::span<const float> values, float floor, std::span<float> out) {
    const float* in = values.data();
    float* result = out.data();
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) {
        const float value = in[i];
        result[i] = logf(value > floor ? value : floor);
    }
}

}  // namespace platform::dsp

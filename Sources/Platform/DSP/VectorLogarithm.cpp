// Built with fast-math (see CMakeLists.txt) so that the compiler may call the C library's
// vector logarithm for whole loops; nothing else lives in this file. Each loop is cloned for
// processors with AVX2 and FMA, where the library's eight-wide logarithm takes about half the
// time of the four-wide one every x86-64 has; the clone is chosen once when the program loads.
#include "Platform/DSP/VectorLogarithm.h"

#include <math.h>

#include <cstddef>

namespace platform::dsp {

namespace {

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] void logarithmsAfterAdding(
    const float* in, float offset, float* result, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = logf(in[i] + offset);
    }
}

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] void logarithmsWithFloor(
    const float* in, float floor, float* result, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float value = in[i];
        result[i] = logf(value > floor ? value : floor);
    }
}

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] void logarithmsOfOneMinus(
    const float* in, float* result, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = log1pf(-in[i]);
    }
}

}  // namespace

void logarithmAfterAdding(std::span<const float> values, float offset, std::span<float> out) {
    logarithmsAfterAdding(values.data(), offset, out.data(), values.size());
}

void logarithmWithFloor(std::span<const float> values, float floor, std::span<float> out) {
    logarithmsWithFloor(values.data(), floor, out.data(), values.size());
}

void logarithmOfOneMinus(std::span<const float> values, std::span<float> out) {
    logarithmsOfOneMinus(values.data(), out.data(), values.size());
}

}  // namespace platform::dsp

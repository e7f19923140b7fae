// Built with fast-math (see CMakeLists.txt) so that the compiler may call the C library's
// vector routines for whole loops; nothing else lives in this file. Each loop is cloned for
// processors with AVX2 and AVX-512, chosen once when the program loads.
#include "Platform/DSP/VectorElementaryFunctions.h"

#include <math.h>

#include <cstddef>

namespace platform::dsp {

namespace {

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] void sines(
    const float* in, float* result, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = sinf(in[i]);
    }
}

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] void hyperbolicTangents(
    const float* in, float* result, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = tanhf(in[i]);
    }
}

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] void arcTangents2(
    const float* y, const float* x, float* result, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = atan2f(y[i], x[i]);
    }
}

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] void squareRoots(
    const float* in, float* result, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = sqrtf(in[i]);
    }
}

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] double exponentialsSum(
    const float* in, double shift, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += exp(static_cast<double>(in[i]) - shift);
    }
    return sum;
}

}  // namespace

void sine(std::span<const float> values, std::span<float> out) {
    sines(values.data(), out.data(), values.size());
}

void hyperbolicTangent(std::span<const float> values, std::span<float> out) {
    hyperbolicTangents(values.data(), out.data(), values.size());
}

void arcTangent2(std::span<const float> y, std::span<const float> x, std::span<float> out) {
    arcTangents2(y.data(), x.data(), out.data(), y.size());
}

void squareRoot(std::span<const float> values, std::span<float> out) {
    squareRoots(values.data(), out.data(), values.size());
}

double sumOfExponentials(std::span<const float> values, double shift) {
    return exponentialsSum(values.data(), shift, values.size());
}

}  // namespace platform::dsp

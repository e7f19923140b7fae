#include "Platform/DSP/VectorProducts.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "Platform/DSP/FloatLanes.h"

namespace platform::dsp {

namespace {

using lanes::Float8;

float total(const Float8& lanes) {
    std::array<float, lanes::width> values{};
    lanes::store(values.data(), lanes);
    return ((values[0] + values[1]) + (values[2] + values[3])) +
           ((values[4] + values[5]) + (values[6] + values[7]));
}

// The values from `from` on (fewer than eight) into the lanes, the rest zero. Vectors travel
// by reference: a 256-bit value passed by value has another calling convention with AVX.
void loadTail(Float8& vector, std::span<const float> values, std::size_t from) {
    std::array<float, lanes::width> padded{};
    std::copy(values.begin() + static_cast<std::ptrdiff_t>(from), values.end(), padded.begin());
    lanes::load(vector, padded.data());
}

}  // namespace

DotAndSquares dotAndSquares(std::span<const float> a, std::span<const float> b) {
    const std::size_t count = std::min(a.size(), b.size());
    a = a.first(count);
    b = b.first(count);
    Float8 dot{};
    Float8 squaresA{};
    Float8 squaresB{};
    const std::size_t whole = count / lanes::width * lanes::width;
    for (std::size_t i = 0; i < whole; i += lanes::width) {
        Float8 x;
        Float8 y;
        lanes::load(x, a.data() + i);
        lanes::load(y, b.data() + i);
        dot += x * y;
        squaresA += x * x;
        squaresB += y * y;
    }
    if (whole < count) {
        Float8 x;
        Float8 y;
        loadTail(x, a, whole);
        loadTail(y, b, whole);
        dot += x * y;
        squaresA += x * x;
        squaresB += y * y;
    }
    return {total(dot), total(squaresA), total(squaresB)};
}

float dotProduct(std::span<const float> a, std::span<const float> b) {
    return dotAndSquares(a, b).dot;
}

float sumOfSquares(std::span<const float> values) {
    return dotAndSquares(values, values).squaresA;
}

}  // namespace platform::dsp

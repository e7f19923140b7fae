// Built without contracting products into fused multiply-adds (see CMakeLists.txt), so that the
// kernel's clones for processors with AVX2 and for any x86-64, chosen once when loaded, round
// alike.
#include "Platform/DSP/VectorProducts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "Platform/DSP/FloatLanes.h"

namespace platform::dsp {

namespace {

using lanes::Float8;
using lanes::Index8;

[[gnu::always_inline]] inline float total(const Float8& lanes) {
    std::array<float, lanes::width> values{};
    lanes::store(values.data(), lanes);
    return ((values[0] + values[1]) + (values[2] + values[3])) +
           ((values[4] + values[5]) + (values[6] + values[7]));
}

// Σ a·b, Σ a² and Σ b² over `count` values into sums[0], sums[1] and sums[2]. Groups of eight
// alternate between two sets of lanes, so that each addition need not wait for the one before;
// the values after the last whole group are added as a zero-padded group of their own.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void accumulate(const float* __restrict a,
                                                                    const float* __restrict b,
                                                                    std::size_t count,
                                                                    float* __restrict sums) {
    Float8 dot{};
    Float8 squaresA{};
    Float8 squaresB{};
    Float8 otherDot{};
    Float8 otherSquaresA{};
    Float8 otherSquaresB{};
    const std::size_t pairs = count / (2 * lanes::width) * (2 * lanes::width);
    for (std::size_t i = 0; i < pairs; i += 2 * lanes::width) {
        Float8 x;
        Float8 y;
        Float8 u;
        Float8 v;
        lanes::load(x, a + i);
        lanes::load(y, b + i);
        lanes::load(u, a + i + lanes::width);
        lanes::load(v, b + i + lanes::width);
        dot += x * y;
        squaresA += x * x;
        squaresB += y * y;
        otherDot += u * v;
        otherSquaresA += u * u;
        otherSquaresB += v * v;
    }
    dot += otherDot;
    squaresA += otherSquaresA;
    squaresB += otherSquaresB;
    const std::size_t whole = count / lanes::width * lanes::width;
    for (std::size_t i = pairs; i < whole; i += lanes::width) {
        Float8 x;
        Float8 y;
        lanes::load(x, a + i);
        lanes::load(y, b + i);
        dot += x * y;
        squaresA += x * x;
        squaresB += y * y;
    }
    if (whole < count) {
        std::array<float, lanes::width> tailA{};
        std::array<float, lanes::width> tailB{};
        std::copy(a + whole, a + count, tailA.begin());
        std::copy(b + whole, b + count, tailB.begin());
        Float8 x;
        Float8 y;
        lanes::load(x, tailA.data());
        lanes::load(y, tailB.data());
        dot += x * y;
        squaresA += x * x;
        squaresB += y * y;
    }
    sums[0] = total(dot);
    sums[1] = total(squaresA);
    sums[2] = total(squaresB);
}

// The lanes' magnitudes (sign bits cleared) where they exceed the running peaks; a NaN
// compares false and never replaces a peak.
[[gnu::always_inline]] inline void keepLargerMagnitudes(Float8& peaks, const Float8& values) {
    Index8 bits;
    std::memcpy(&bits, &values, sizeof bits);
    bits &= 0x7fffffff;
    Float8 magnitudes;
    std::memcpy(&magnitudes, &bits, sizeof magnitudes);
    peaks = magnitudes > peaks ? magnitudes : peaks;
}

// Σ x² into sums[0], added in exactly the order `accumulate` adds squaresA, so that the two
// agree to the bit, and the largest magnitude into sums[1].
[[gnu::target_clones("arch=x86-64-v3", "default")]] void accumulateSquaresAndPeak(
    const float* __restrict values, std::size_t count, float* __restrict sums) {
    Float8 squares{};
    Float8 otherSquares{};
    Float8 peaks{};
    Float8 otherPeaks{};
    const std::size_t pairs = count / (2 * lanes::width) * (2 * lanes::width);
    for (std::size_t i = 0; i < pairs; i += 2 * lanes::width) {
        Float8 x;
        Float8 u;
        lanes::load(x, values + i);
        lanes::load(u, values + i + lanes::width);
        squares += x * x;
        otherSquares += u * u;
        keepLargerMagnitudes(peaks, x);
        keepLargerMagnitudes(otherPeaks, u);
    }
    squares += otherSquares;
    const std::size_t whole = count / lanes::width * lanes::width;
    for (std::size_t i = pairs; i < whole; i += lanes::width) {
        Float8 x;
        lanes::load(x, values + i);
        squares += x * x;
        keepLargerMagnitudes(peaks, x);
    }
    if (whole < count) {
        std::array<float, lanes::width> tail{};
        std::copy(values + whole, values + count, tail.begin());
        Float8 x;
        lanes::load(x, tail.data());
        squares += x * x;
        keepLargerMagnitudes(peaks, x);
    }
    keepLargerMagnitudes(peaks, otherPeaks);
    std::array<float, lanes::width> lanePeaks{};
    lanes::store(lanePeaks.data(), peaks);
    sums[0] = total(squares);
    sums[1] = *std::max_element(lanePeaks.begin(), lanePeaks.end());
}

}  // namespace

DotAndSquares dotAndSquares(std::span<const float> a, std::span<const float> b) {
    std::array<float, 3> sums{};
    accumulate(a.data(), b.data(), std::min(a.size(), b.size()), sums.data());
    return {sums[0], sums[1], sums[2]};
}

float dotProduct(std::span<const float> a, std::span<const float> b) {
    return dotAndSquares(a, b).dot;
}

float sumOfSquares(std::span<const float> values) {
    return dotAndSquares(values, values).squaresA;
}

SquaresAndPeak squaresAndPeak(std::span<const float> values) {
    std::array<float, 2> sums{};
    accumulateSquaresAndPeak(values.data(), values.size(), sums.data());
    return {sums[0], sums[1]};
}

}  // namespace platform::dsp

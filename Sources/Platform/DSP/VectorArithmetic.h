#pragma once

#include <span>

namespace platform::dsp {

// Element-wise arithmetic on float arrays. Each result is rounded exactly as the same scalar
// expression would be (no step is fused into another), on every processor; only the speed
// differs. The output holds at least as many values as
// the shortest input and must not overlap any input; the count is that of the shortest input.

// out[i] = a[i] * b[i]
void multiply(std::span<const float> a, std::span<const float> b, std::span<float> out);

// out[i] = a[i] * scalar + c[i]
void multiplyAdd(std::span<const float> a, float scalar, std::span<const float> c,
                 std::span<float> out);

// out[i] = (a[i] * scalar + c[i]) * b[i]: a filter and a window in one pass, say.
void multiplyAddMultiply(std::span<const float> a, float scalar, std::span<const float> c,
                         std::span<const float> b, std::span<float> out);

// accumulator[i] += a[i] * scalar
void multiplyAccumulate(std::span<const float> a, float scalar, std::span<float> accumulator);

// values[i] = (values[i] - subtrahend) / divisor, in place: a normalisation, say.
void subtractThenDivide(std::span<float> values, float subtrahend, float divisor);

// out[i] = real[i] * real[i] + imag[i] * imag[i], the power of each complex value.
void squaredMagnitudes(std::span<const float> real, std::span<const float> imag,
                       std::span<float> out);

// out[i] = values[i] held to [low, high]; NaN becomes low, so that what follows sees only
// numbers. `low` must not exceed `high`.
void clip(std::span<const float> values, float low, float high, std::span<float> out);

// accumulator[i] += a[i]
void accumulate(std::span<const float> a, std::span<float> accumulator);

// accumulator[i] += (a[i] - b[i]) * (a[i] - b[i]): the squared deviations from a mean.
void accumulateSquaredDifferences(std::span<const float> a, std::span<const float> b,
                                  std::span<float> accumulator);

}  // namespace platform::dsp

#pragma once

#include <span>

namespace platform::dsp {

// Natural logarithms of whole arrays through the C library's vectorised routines, which
// are accurate to within a few units in the last place of the scalar logarithm. Inputs must
// be finite; the output holds at least as many values as the input and may be the input.

// out[i] = ln(values[i] + offset)
void logarithmAfterAdding(std::span<const float> values, float offset, std::span<float> out);

// out[i] = ln(max(values[i], floor))
void logarithmWithFloor(std::span<const float> values, float floor, std::span<float> out);

// out[i] = ln(1 − values[i]), computed as log1p(−values[i]) so that it stays exact near 0.
void logarithmOfOneMinus(std::span<const float> values, std::span<float> out);

}  // namespace platform::dsp

#pragma once

#include <cstdint>
#include <span>

namespace platform::dsp {

// IEEE 754 half-precision values travel as their 16 raw bits, the layout Core ML and the
// Neural Engine read. Conversions round to nearest, ties to even; infinities, NaNs (quieted)
// and subnormals convert exactly as the standard prescribes.
using HalfBits = std::uint16_t;

HalfBits floatToHalf(float value);
float halfToFloat(HalfBits bits);

// Vector forms. Both spans must hold the same number of elements; they may not overlap.
void convertFloatToHalf(std::span<const float> source, std::span<HalfBits> destination);
void convertHalfToFloat(std::span<const HalfBits> source, std::span<float> destination);

}  // namespace platform::dsp

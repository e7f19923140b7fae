/*
 * Runs a second-order recursive filter over a buffer, overwriting each sample.
 */
#include "Platform/DSP/Biquad.h"

namespace platform::dsp {

void filterBiquad(std::span<float> samples, const BiquadCoefficients& coefficients) {
    const auto [b0, b1, b2, a1, a2] = coefficients;
    float z1 = 0.0f;
    float z2 = 0.0f;
    for (float& sample : samples) {
        const float x = sample;
        const float y = b0 * x + z1;
        // Needs z2 from the previous sample, so it comes before z2 is replaced.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        sample = y;
    }
}

}  // namespace platform::dsp

#pragma once

#include <span>

namespace platform::dsp {

// A second-order section normalised so that a0 = 1:
// y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2].
struct BiquadCoefficients {
    float b0 = 1;
    float b1 = 0;
    float b2 = 0;
    float a1 = 0;
    float a2 = 0;
};

// Filters the samples in place from a silent history, in single precision, in the transposed
// direct form II (two state values carried from sample to sample).
void filterBiquad(std::span<float> samples, const BiquadCoefficients& coefficients);

}  // namespace platform::dsp

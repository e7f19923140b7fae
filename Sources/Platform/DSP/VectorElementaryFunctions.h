#pragma once

#include <span>

namespace platform::dsp {

// Sine, hyperbolic tangent, two-argument arc tangent and square root of whole arrays through
// the C library's vectorised routines, accurate to within a few units in the last place of the
// scalar functions. Inputs must be finite (the square root's also not negative); `out` holds at
// least as many values as the input and may be the input (or either input of the arc tangent).

// out[i] = sin(values[i]), the argument in radians.
void sine(std::span<const float> values, std::span<float> out);

// out[i] = tanh(values[i])
void hyperbolicTangent(std::span<const float> values, std::span<float> out);

// out[i] = atan2(y[i], x[i]), in −π…π; y and x hold as many values.
void arcTangent2(std::span<const float> y, std::span<const float> x, std::span<float> out);

// out[i] = sqrt(values[i])
void squareRoot(std::span<const float> values, std::span<float> out);

// The sum of exp(values[i] - shift), each term and the sum in double precision, as a softmax
// denominator is taken. A value of minus infinity adds nothing.
double sumOfExponentials(std::span<const float> values, double shift);

}  // namespace platform::dsp

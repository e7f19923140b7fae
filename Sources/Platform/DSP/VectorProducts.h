#pragma once

#include <span>

namespace platform::dsp {

// Sums of products over float vectors, accumulated in interleaved lanes that are added together
// at the end: the rounding differs slightly from a sum taken in order, and is the same on every
// run and processor. A NaN anywhere gives NaN.

struct DotAndSquares {
    float dot = 0;       // Σ a[i] × b[i]
    float squaresA = 0;  // Σ a[i]²
    float squaresB = 0;  // Σ b[i]²
};

// Over the first min(a, b) elements.
DotAndSquares dotAndSquares(std::span<const float> a, std::span<const float> b);
// Over the first min(a, b) elements.
float dotProduct(std::span<const float> a, std::span<const float> b);
float sumOfSquares(std::span<const float> values);

struct SquaresAndPeak {
    float squares = 0;  // Σ x[i]², the same value sumOfSquares gives
    float peak = 0;     // the largest |x[i]|; NaNs never win, 0 when there is none
};

// Both in one pass over the values, for a caller that judges a stretch's level against its
// peak without reading it twice.
SquaresAndPeak squaresAndPeak(std::span<const float> values);

}  // namespace platform::dsp

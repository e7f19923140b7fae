#pragma once

#include <span>

namespace platform::dsp {

// The root mean square of the values: the square root of the mean of their squares. The
// squares are summed in double precision, so long vectors of small values keep their level.
// An empty vector gives 0; a NaN anywhere gives NaN.
float rootMeanSquare(std::span<const float> values);

}  // namespace platform::dsp

#pragma once

#include <string>

namespace platform::text {

// The shortest decimal text that reads back as the same value, always with a fraction
// part: 48000.0, 0.1, 1e-07 -> "1e-07", inf -> "inf", nan -> "nan".
std::string shortestDecimal(double value);
std::string shortestDecimal(float value);

}  // namespace platform::text

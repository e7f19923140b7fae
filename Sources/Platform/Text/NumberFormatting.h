#pragma once

#include <string>

namespace platform::text {

// The shortest decimal text that reads back as the same value, always with a fraction
// part: 48000.0, 0.1, 1e-07 -> "1e-07", inf -> "inf", nan -> "nan".
std::string shortestDecimal(double value);
std::string shortestDecimal(float value);

// The value rounded to the number of fraction digits, as printf's "%.*f" writes it: 2.5 with
// one digit -> "2.5", with none -> "2", 1/3 with two -> "0.33".
std::string fixedDecimal(double value, int fractionDigits);

}  // namespace platform::text

#pragma once

#include <limits>

// Values outside the finite numbers, which checks of inputs and settings turn away.
namespace testsupport {

inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();
inline constexpr float floatNotANumber = std::numeric_limits<float>::quiet_NaN();
inline constexpr float floatInfinity = std::numeric_limits<float>::infinity();

}  // namespace testsupport

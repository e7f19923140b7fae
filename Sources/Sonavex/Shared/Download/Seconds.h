#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace sonavex {

// A duration in seconds cut to whole seconds (toward zero), as messages print it. Values that
// fit no integer print as the nearest one that does, and an undefined value as 0, so that a
// strange setting never makes a message crash.
inline std::int64_t wholeSeconds(double seconds) {
    if (std::isnan(seconds)) {
        return 0;
    }
    constexpr double kLimit = 9.2e18;
    if (seconds >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (seconds <= -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(seconds);
}

}  // namespace sonavex

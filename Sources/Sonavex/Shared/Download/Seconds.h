#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Platform/Time/Clock.h"

// Conversions of durations given as seconds in a double. Strange values (huge, negative or
// undefined settings) give sane results instead of overflowing or crashing.
namespace sonavex {

// Cut to whole seconds (toward zero), as messages print a duration; an undefined value is 0.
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

// In whole nanoseconds for the clock: at least zero, at most a century, and zero for an
// undefined value.
inline platform::time::Clock::Duration clockDuration(double seconds) {
    using Duration = platform::time::Clock::Duration;
    constexpr Duration kLongest = std::chrono::hours(24 * 365 * 100);
    const double nanoseconds = std::floor(seconds * 1e9);
    if (std::isnan(nanoseconds) || nanoseconds <= 0) {
        return Duration::zero();
    }
    if (nanoseconds >= static_cast<double>(kLongest.count())) {
        return kLongest;
    }
    return Duration(static_cast<Duration::rep>(nanoseconds));
}

}  // namespace sonavex

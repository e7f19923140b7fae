#pragma once

#include <chrono>

#include "Platform/Time/Clock.h"

namespace platform::time {

// The current clock's date and time.
inline Clock::TimePoint now() {
    return currentClock()->now();
}

// The seconds the current clock has moved since `start`.
inline double secondsSince(Clock::TimePoint start) {
    return std::chrono::duration<double>(now() - start).count();
}

// The same in milliseconds.
inline double millisecondsSince(Clock::TimePoint start) {
    return std::chrono::duration<double, std::milli>(now() - start).count();
}

}  // namespace platform::time

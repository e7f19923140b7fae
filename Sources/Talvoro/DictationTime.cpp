/*
 * Small time and counter helpers that work in seconds held as doubles.
 */
#include "Talvoro/DictationTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Platform/Time/ReferenceDate.h"

namespace talvoro::dictationtime {

namespace {

constexpr double kTimeTolerance = 1e-6;

}  // namespace

double absoluteNow(const platform::time::Clock& clock) {
    return platform::time::secondsSinceReferenceDate(clock.now());
}

bool reaches(double duration, double threshold) {
    return duration >= threshold - kTimeTolerance;
}

platform::time::Clock::Duration clockDuration(double seconds) {
    // A negative delay becomes zero.
    return std::chrono::duration_cast<platform::time::Clock::Duration>(
        std::chrono::duration<double>(std::max(0.0, seconds)));
}

std::int64_t milliseconds(double seconds) {
    // The fraction is dropped, so 0.0019 s gives 1.
    return static_cast<std::int64_t>(seconds * 1000);
}

void fatal(const char* what) {
    std::fprintf(stderr, "Talvoro: %s\n", what);
    std::abort();
}

std::int64_t nextNumber(std::int64_t& counter, const char* what) {
    // Ends the process rather than overflow, so numbers never repeat. A counter at 0 yields 1
    // first.
    if (counter == std::numeric_limits<std::int64_t>::max()) {
        fatal(what);
    }
    return ++counter;
}

}  // namespace talvoro::dictationtime

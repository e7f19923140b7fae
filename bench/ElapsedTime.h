#pragma once

// The time a benchmark's timed stretch took, read on the clock its start was taken from: the
// steady wall clock, or the process's CPU time (ProcessCpuClock.h). Not the platform clock that
// Platform/Time/ElapsedTime.h reads, which tests may set: a benchmark measures the machine's own
// time.

#include <chrono>
#include <ratio>

namespace bench {

template <typename Clock, typename Duration>
double secondsSince(std::chrono::time_point<Clock, Duration> start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Clock, typename Duration>
double millisecondsSince(std::chrono::time_point<Clock, Duration> start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The wall-clock seconds `work` takes.
template <typename Work>
double secondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return secondsSince(start);
}

}  // namespace bench

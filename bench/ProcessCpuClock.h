#pragma once

// A clock of the CPU time the process has used, for benchmarks that compare two timings taken
// one after the other: on a machine shared with other work, the time a run waits for a core
// falls on one timing or the other by chance, and its CPU time does not count that wait.

#include <sys/resource.h>

#include <chrono>
#include <ctime>

namespace bench {

struct ProcessCpuClock {
    using duration = std::chrono::duration<double>;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ProcessCpuClock>;
    static constexpr bool is_steady = true;

    static time_point now() {
        return time_point(duration(static_cast<double>(std::clock()) / CLOCKS_PER_SEC));
    }
};

// The CPU time the process's threads have used so far, in seconds, in its own code (user) and
// in the kernel on its behalf (system: page faults of fresh memory, file writes), apart.
struct ProcessCpuTimes {
    double user = 0;
    double system = 0;

    static ProcessCpuTimes now() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& time) {
            return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
        };
        return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
    }

    ProcessCpuTimes operator-(const ProcessCpuTimes& earlier) const {
        return {user - earlier.user, system - earlier.system};
    }
};

}  // namespace bench

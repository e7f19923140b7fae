#pragma once

// A clock of the CPU time the process has used, for benchmarks that compare two timings taken
// one after the other: on a machine shared with other work, the time a run waits for a core
// falls on one timing or the other by chance, and its CPU time does not count that wait.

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

}  // namespace bench

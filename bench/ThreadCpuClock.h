#pragma once

// A clock of the CPU time the calling thread has used, its own code's and the kernel's on its
// behalf (page faults of the memory it writes), for a timing that other threads of the process
// must not weigh on: a freshly started program's thread pools (OpenBLAS starts one when it is
// loaded, and its threads spin on a core for a while before they sleep) add their CPU time to
// the process's clock, not to this one.

#include <chrono>
#include <ctime>

namespace bench {

struct ThreadCpuClock {
    using duration = std::chrono::duration<double>;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;

    static time_point now() {
        timespec time{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return time_point(
            duration(static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9));
    }
};

}  // namespace bench

#pragma once

// A reader's first long call in a fresh process, for the rows that hold its cost per byte from a
// small text to a large one: a process that has read nothing long yet has no large buffers kept
// by its allocator, so every page its long call writes is fresh and costs a fault, tens of
// microseconds on a virtual machine. The benchmark program is started again, running the one row
// with BENCH_FIRST_CALL naming it; there the row makes one call on its small text, which builds
// what the reader keeps for all its calls (tables, patterns), then the first call on its long
// text, timed on its thread's CPU clock (ThreadCpuClock.h: the thread pools a fresh program
// starts spin on other cores for a while, and the process's clock would count them), prints its
// figures and ends the process.

#include <sched.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ElapsedTime.h"
#include "PageFaults.h"
#include "ThreadCpuClock.h"

namespace bench {

struct FirstCall {
    double nanosecondsPerByte = 0;
    double pageFaults = 0;
};

// Keeps the calling thread, and the processes it starts, on the processor it runs on while it
// lives, so that a row's calls in this process and its fresh process's first call run on one
// processor: those of a virtual machine may run at speeds half again apart, where the host shares
// their cores with other work, which would weigh on the ratio of two calls made on two of them
// whatever the reader does. The thread is given back the processors it had when it ends.
class OnThisProcessor {
  public:
    OnThisProcessor() {
        ::sched_getaffinity(0, sizeof kept_, &kept_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~OnThisProcessor() { ::sched_setaffinity(0, sizeof kept_, &kept_); }
    OnThisProcessor(const OnThisProcessor&) = delete;
    OnThisProcessor& operator=(const OnThisProcessor&) = delete;

  private:
    cpu_set_t kept_{};
};

// Whether this process was started to make the row's first call.
inline bool makesFirstCallOf(std::string_view row) {
    const char* named = std::getenv("BENCH_FIRST_CALL");
    return named != nullptr && row == named;
}

// In the started process: the small call, then the long one, whose figures are printed for the
// process that started this one; the process then ends without running anything more.
[[noreturn]] inline void makeFirstCallAndEnd(
    const std::function<std::string(std::string_view)>& read, std::string_view small,
    std::string_view large) {
    { const std::string warming = read(small); }
    const double faults = threadPageFaultsSoFar();
    const auto start = ThreadCpuClock::now();
    const std::string reading = read(large);
    const double seconds = secondsSince(start);
    std::printf("first call: %.6f ns per byte, %.0f faults\n",
                seconds / static_cast<double>(large.size()) * 1e9,
                threadPageFaultsSoFar() - faults);
    std::fflush(stdout);
    std::_Exit(reading.empty() ? 1 : 0);
}

// The row's first call on its long text in a fresh process.
inline FirstCall firstCallInFreshProcess(std::string_view row) {
    std::string program(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
    if (length <= 0) {
        throw std::runtime_error("cannot find this benchmark program");
    }
    program.resize(static_cast<std::size_t>(length));
    const std::string command = "BENCH_FIRST_CALL='" + std::string(row) + "' '" + program +
                                "' --benchmark_filter='^" + std::string(row) + "(/|$)' 2>/dev/null";
    FILE* started = ::popen(command.c_str(), "r");
    if (started == nullptr) {
        throw std::runtime_error("cannot start " + program);
    }
    FirstCall call;
    bool read = false;
    char line[256];
    while (std::fgets(line, sizeof line, started) != nullptr) {
        read |= std::sscanf(line, "first call: %lf ns per byte, %lf faults",
                            &call.nanosecondsPerByte, &call.pageFaults) == 2;
    }
    if (::pclose(started) != 0 || !read) {
        throw std::runtime_error("the first call of " + std::string(row) + " failed");
    }
    return call;
}

}  // namespace bench

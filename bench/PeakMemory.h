#pragma once

// The process's peak resident memory, for benchmarks that report what a run adds to it.

#include <fstream>
#include <string>

namespace bench {

// The peak resident memory of the process so far (VmHWM), in megabytes; 0 where unknown.
inline double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024;
        }
    }
    return 0;
}

// Lowers the recorded peak to what the process holds now, so that a benchmark can measure the
// peak of its run apart from what it did to set the run up. Does nothing where the kernel
// does not offer it.
inline void resetPeakResidentMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace bench

#pragma once

// The process's peak resident memory, for benchmarks that report what a run adds to it.

#include <cstdint>
#include <fstream>
#include <optional>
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

// A memory figure the system gives in bytes, in megabytes; -1 where it gives none.
inline double megabytes(std::optional<std::uint64_t> bytes) {
    return bytes ? static_cast<double>(*bytes) / (1024.0 * 1024.0) : -1;
}

// Lowers the recorded peak to what the process holds now, so that a benchmark can measure the
// peak of its run apart from what it did to set the run up. Does nothing where the kernel
// does not offer it.
inline void resetPeakResidentMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace bench

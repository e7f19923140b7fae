#pragma once

// The page faults the process has taken so far, for benchmarks that show what part of a run's
// time goes to the kernel supplying fresh memory: a buffer the allocator takes fresh from the
// system costs a fault on every page first written (one per 2 MiB where huge pages back it).

#include <sys/resource.h>

namespace bench {

inline double pageFaultsSoFar() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// Those of the calling thread alone.
inline double threadPageFaultsSoFar() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

}  // namespace bench

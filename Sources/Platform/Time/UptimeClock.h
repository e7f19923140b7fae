#pragma once

#include <cstdint>
#include <functional>

namespace platform::time {

// Nanoseconds of the monotonic uptime clock, for measuring how long work took: unlike the
// current Clock, which tells the date, it never steps back or jumps with the system's date.
std::uint64_t uptimeNanos();

// The seconds between two readings of uptimeNanos().
inline double uptimeSecondsBetween(std::uint64_t startNanos, std::uint64_t endNanos) {
    return static_cast<double>(endNanos - startNanos) / 1e9;
}

// The seconds since a reading of uptimeNanos().
inline double uptimeSecondsSince(std::uint64_t startNanos) {
    return uptimeSecondsBetween(startNanos, uptimeNanos());
}

// Where uptimeNanos() reads; called from any thread.
using UptimeSource = std::function<std::uint64_t()>;

// Replaces the process-wide source and returns the one it replaces; an empty function restores
// the system's. Tests install a source they advance themselves, so measured durations are exact.
UptimeSource setUptimeSource(UptimeSource source);

}  // namespace platform::time

/*
 * Reads the steady clock unless a replacement source is installed in the process-wide slot, which
 * one mutex guards.
 */
#include "Platform/Time/UptimeClock.h"

#include <chrono>
#include <mutex>
#include <utility>

namespace platform::time {

namespace {

std::uint64_t systemUptimeNanos() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Built on first use, so it is ready even for calls made during static initialization.
std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

UptimeSource& sourceSlot() {
    static UptimeSource source;
    return source;
}

}  // namespace

std::uint64_t uptimeNanos() {
    UptimeSource source;
    {
        // The source is copied and then called unlocked, so it may itself call setUptimeSource()
        // without deadlock.
        std::lock_guard lock(sourceMutex());
        source = sourceSlot();
    }
    return source ? source() : systemUptimeNanos();
}

UptimeSource setUptimeSource(UptimeSource source) {
    std::lock_guard lock(sourceMutex());
    return std::exchange(sourceSlot(), std::move(source));
}

}  // namespace platform::time

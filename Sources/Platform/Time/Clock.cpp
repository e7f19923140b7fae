/*
 * Holds the process-wide clock behind a mutex and implements waits that cancellation can cut
 * short. Clock::sleep turns a duration into a deadline on the clock's own time and hands the
 * task's stop token to the virtual waitUntil, so a replacement clock governs sleeping too. Callers
 * share ownership of the clock they fetched, which keeps it alive after a swap.
 */
#include "Platform/Time/Clock.h"

#include <condition_variable>
#include <mutex>

#include "Platform/Concurrency/Cancellation.h"

namespace platform::time {

namespace {

std::shared_ptr<Clock> systemClock() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

std::mutex& currentClockMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Clock>& currentClockSlot() {
    static std::shared_ptr<Clock> clock = systemClock();
    return clock;
}

}  // namespace

void Clock::sleep(Duration duration) {
    const auto cancellation = concurrency::currentCancellationToken();
    concurrency::checkCancellation();
    if (!waitUntil(
            now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(duration),
            cancellation)) {
        throw concurrency::CancellationError();
    }
}

Clock::TimePoint SystemClock::now() const {
    return std::chrono::system_clock::now();
}

bool SystemClock::waitUntil(TimePoint deadline, std::stop_token stop) {
    // Measured on the monotonic clock, so that a change of the system's date neither
    // shortens nor stretches a wait.
    const auto steadyDeadline = std::chrono::steady_clock::now() + (deadline - now());
    std::mutex mutex;
    std::condition_variable_any neverNotified;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up goes back to waiting; only the deadline or
    // a stop request ends it.
    neverNotified.wait_until(lock, stop, steadyDeadline, [] { return false; });
    // A deadline already reached counts as reached even if a stop was requested as well.
    return !stop.stop_requested() || std::chrono::steady_clock::now() >= steadyDeadline;
}

std::shared_ptr<Clock> currentClock() {
    std::lock_guard lock(currentClockMutex());
    return currentClockSlot();
}

std::shared_ptr<Clock> setCurrentClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(currentClockMutex());
    auto previous = std::move(currentClockSlot());
    currentClockSlot() = clock ? std::move(clock) : systemClock();
    return previous;
}

}  // namespace platform::time

#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace platform::time {

// The time source that time-driven code reads and sleeps on. Production code uses the
// process-wide current clock (the system clock unless a test installs another), so that
// tests can drive every wait, time-out and timer with a ManualClock instead of real time.
class Clock {
  public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    // The current date and time.
    virtual TimePoint now() const = 0;

    // Blocks until the clock reaches `deadline` or `stop` is requested, whichever comes
    // first; answers whether the deadline was reached.
    virtual bool waitUntil(TimePoint deadline, std::stop_token stop) = 0;

    // Waits for the duration. Ends early, throwing concurrency::CancellationError, when
    // the task running on this thread is cancelled (also when it already was).
    void sleep(Duration duration);
};

// Real time: the system's date, waits measured on a monotonic clock.
class SystemClock final : public Clock {
  public:
    TimePoint now() const override;
    bool waitUntil(TimePoint deadline, std::stop_token stop) override;
};

// The clock time-driven code uses; the system clock unless replaced.
std::shared_ptr<Clock> currentClock();

// Replaces the process-wide clock and returns the one it replaces; null restores the
// system clock. Components that hold a clock (timer queues, for instance) keep the one
// that was current when they were made.
std::shared_ptr<Clock> setCurrentClock(std::shared_ptr<Clock> clock);

}  // namespace platform::time

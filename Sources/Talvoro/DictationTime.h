#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/RunLoop.h"
#include "Platform/Time/Clock.h"

namespace talvoro::dictationtime {

// Time, timers and serial numbers as the dictation controller and its parts count them. Times
// named "absolute" are seconds since 2001-01-01 00:00:00 UTC on the controller's clock, the key
// monitor's clock.

// The clock's current absolute time.
double absoluteNow(const platform::time::Clock& clock);

// Absolute times are doubles of about 7e8 seconds, which carry about 0.1 µs of rounding; a
// duration that reaches a threshold to within a microsecond counts as reaching it, so that a
// release exactly 0.25 s after its press is a hold however the two times were rounded.
bool reaches(double duration, double threshold);

// A span of seconds on the clock's scale; a negative span is none.
platform::time::Clock::Duration clockDuration(double seconds);

// Whole milliseconds of a span of seconds, cut toward zero.
std::int64_t milliseconds(double seconds);

// Ends the process, naming what broke: for what a dictation cannot go on without.
[[noreturn]] void fatal(const char* what);

// The next of a counter's numbers; the process ends, naming `what`, rather than reuse one.
std::int64_t nextNumber(std::int64_t& counter, const char* what);

// A timer on the main run loop in its common modes: first firing after `delay` seconds, then
// every `repeating` seconds when given. The body gets the owner, which the timer holds weakly:
// a firing after the owner is gone does nothing.
template <typename Owner, typename Body>
platform::concurrency::MainTimer mainTimer(platform::concurrency::MainQueue& queue,
                                           std::weak_ptr<Owner> owner, double delay,
                                           std::optional<double> repeating, Body body) {
    std::optional<platform::time::Clock::Duration> interval;
    if (repeating) {
        interval = clockDuration(*repeating);
    }
    return queue.schedule(platform::concurrency::RunLoopMode::common, clockDuration(delay),
                          interval, [owner = std::move(owner), body = std::move(body)]() mutable {
                              if (const auto self = owner.lock()) {
                                  body(*self);
                              }
                          });
}

}  // namespace talvoro::dictationtime

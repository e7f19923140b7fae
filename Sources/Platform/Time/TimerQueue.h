#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Time/Clock.h"

namespace platform::time {

class TimerQueue;

// A scheduled timer. Dropping the handle cancels the timer.
class Timer {
  public:
    Timer() = default;
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { cancel(); }

    // The handler will not start again. Does not wait for a run in progress, so it may be
    // called while holding a lock that the handler takes.
    void cancel();
    bool isScheduled() const { return state_ != nullptr; }

  private:
    friend class TimerQueue;
    struct State;
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

// A serial queue on which timers fire: one thread runs the due handlers one at a time, in
// the order of their deadlines, measured on the queue's clock. A repeating timer that
// falls behind (its handler, or the clock, jumped past several intervals) fires once and
// then keeps its rhythm from its first deadline, as a dispatch timer does.
class TimerQueue {
  public:
    explicit TimerQueue(std::string label, std::shared_ptr<Clock> clock = currentClock());
    // Cancels every timer and waits for a handler that is running.
    ~TimerQueue();
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    const std::string& label() const;
    const std::shared_ptr<Clock>& clock() const;

    // Runs `handler` on the queue `delay` from now and then, with an interval, every
    // `interval` after that. A repeating interval must be positive.
    Timer schedule(Clock::Duration delay, std::optional<Clock::Duration> interval,
                   std::function<void()> handler);

  private:
    friend class Timer;
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace platform::time

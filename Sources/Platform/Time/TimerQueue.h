#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "Platform/Time/Clock.h"

namespace platform::time {

class TimerQueue;

// A scheduled timer or piece of delayed work. Dropping the handle cancels it.
class Timer {
  public:
    Timer() = default;
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { cancel(); }

    // The handler will not start again. Does not wait for a run in progress, so it may be
    // called while holding a lock that the handler takes, and from the handler itself.
    void cancel();
    bool isScheduled() const { return state_ != nullptr; }

  private:
    friend class TimerQueue;
    struct State;
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

// A labelled serial queue: one thread of its own runs the queue's work and timers one at a
// time, so that state touched only from the queue needs no lock.
//
// - async() work runs as soon as the queue is free, in the order posted.
// - sync() runs work on the queue and waits for its result.
// - schedule() runs a handler once after a delay (cancellable delayed work), or repeatedly
//   at an interval (a repeating timer). Deadlines are measured on the queue's clock, so a
//   test drives them with a ManualClock. Handlers that fall due together run in the order of
//   their deadlines. A repeating timer that falls behind (its handler, or the clock, jumped
//   past several intervals) fires once and then keeps its rhythm from its first deadline, as
//   a dispatch timer does. Timers have no leeway: they fire at their deadline.
//
// Whenever the queue looks for work, the timers that have fallen due are queued behind the
// work already posted. What a handler throws ends the program, as an uncaught exception on
// any thread does; sync() is the exception, handing the failure to its caller.
//
// Tests wait for the queue with drain() instead of sleeping.
class TimerQueue {
  public:
    explicit TimerQueue(std::string label, std::shared_ptr<Clock> clock = currentClock());
    // Cancels every timer and pending piece of work and waits for a handler that is running.
    ~TimerQueue();
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    const std::string& label() const;
    const std::shared_ptr<Clock>& clock() const;

    // Whether the calling thread is the queue's own, that is, the caller runs on the queue.
    bool isCurrent() const;

    // Runs `work` on the queue once the work posted before it has run. Never blocks.
    void async(std::function<void()> work);

    // Runs `body` on the queue and returns its result, or rethrows what it threw. Called on
    // the queue itself, it runs `body` at once instead of waiting for itself. Must not be
    // called while the queue is being destroyed.
    template <typename Body>
    std::invoke_result_t<Body&> sync(Body&& body);

    // Runs `handler` on the queue `delay` from now and then, with an interval, every
    // `interval` after that. A repeating interval must be positive.
    Timer schedule(Clock::Duration delay, std::optional<Clock::Duration> interval,
                   std::function<void()> handler);

    // For tests: blocks until no work is posted, no handler runs and no timer is due at the
    // clock's current time; work that the queue's handlers post meanwhile is waited for too.
    // Answers false if that does not happen within `safetyLimit` of real time, so that a
    // faulty test fails instead of hanging.
    bool drain(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

  private:
    friend class Timer;
    struct Core;
    std::shared_ptr<Core> core_;
};

template <typename Body>
std::invoke_result_t<Body&> TimerQueue::sync(Body&& body) {
    if (isCurrent()) {
        return body();
    }
    std::packaged_task<std::invoke_result_t<Body&>()> task(std::ref(body));
    auto result = task.get_future();
    async([&task] { task(); });
    return result.get();
}

}  // namespace platform::time

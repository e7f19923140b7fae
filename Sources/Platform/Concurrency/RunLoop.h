#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "Platform/Time/Clock.h"
#include "Platform/Time/TimerQueue.h"

namespace platform::concurrency {

// The modes a run loop runs in, and the modes work is added to.
enum class RunLoopMode {
    // The mode a loop runs in unless told otherwise.
    defaultMode,
    // The mode a loop runs in while it tracks something modal (a held-down control, a menu);
    // work of the default mode waits until the loop is back in the default mode.
    eventTracking,
    // Only for adding work and timers: every mode of the common set (both of the above).
    common,
};

// A timer on a run loop. Dropping the handle invalidates it.
class RunLoopTimer {
  public:
    RunLoopTimer() = default;
    RunLoopTimer(RunLoopTimer&&) noexcept = default;
    RunLoopTimer& operator=(RunLoopTimer&& other) noexcept;
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;
    ~RunLoopTimer() { invalidate(); }

    // The timer will not fire again. Safe from any thread and from the timer's own handler;
    // on the loop's thread, a firing that is already due does not run either.
    void invalidate();
    bool isValid() const { return state_ != nullptr; }

  private:
    friend class RunLoop;
    struct State;
    RunLoopTimer(time::Timer timer, std::shared_ptr<State> state)
        : timer_(std::move(timer)), state_(std::move(state)) {}

    time::Timer timer_;
    std::shared_ptr<State> state_;
};

// A thread of its own with a run loop: work is handed to it from other threads, and timers
// fire on it, one handler at a time, so that the state the thread owns needs no lock.
//
// - perform() adds a block that runs at the loop's next pass; it does not wake the loop, so a
//   caller that wants it run soon calls wake() after it. A pass happens on wake(), on every
//   timer firing and on every delivery of an event source built on perform()+wake().
// - Blocks and timers belong to a mode (or to the common modes). The loop runs in one mode at
//   a time, the default mode unless switched; what belongs to another mode waits until the
//   loop runs in it. A timer that fell due meanwhile fires once when its mode comes back.
// - Deadlines are measured on the loop's clock, so a test drives them with a ManualClock.
//   Handlers that fall due together run in the order of their deadlines; a repeating timer
//   that falls behind fires once and keeps its rhythm.
//
// The thread lives as long as the object; destroying it waits for a handler in progress and
// drops everything still pending. What a handler throws ends the program.
class RunLoop {
  public:
    // Starts the thread; `name` is given to it (the system keeps the first 15 bytes).
    explicit RunLoop(std::string name, std::shared_ptr<time::Clock> clock = time::currentClock());
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    const std::string& name() const;
    const std::shared_ptr<time::Clock>& clock() const;
    // Whether the calling thread is the loop's own.
    bool isCurrent() const;

    // Adds `block` to run on the loop's thread at its next pass in `mode` (or in any mode for
    // `common`), after the blocks added before it. Never blocks; never runs `block` inline.
    void perform(RunLoopMode mode, std::function<void()> block);
    // Makes the loop make a pass soon, running the blocks of its current mode.
    void wake();

    // Fires `handler` on the loop `delay` from now and then, with an interval, every
    // `interval`, while the loop runs in `mode` (any mode for `common`). A repeating interval
    // must be positive.
    RunLoopTimer addTimer(RunLoopMode mode, time::Clock::Duration delay,
                          std::optional<time::Clock::Duration> interval,
                          std::function<void()> handler);

    // Switches the mode the loop runs in (`defaultMode` or `eventTracking`); switching back
    // runs what waited for the mode. Any thread may switch.
    void setRunningMode(RunLoopMode mode);
    RunLoopMode runningMode() const;

    // Runs `body` on the loop's thread and waits for its result (inline when called there).
    // For owners that must reach the thread's state once more, typically to tear it down.
    template <typename Body>
    std::invoke_result_t<Body&> sync(Body&& body) {
        return queue_->sync(std::forward<Body>(body));
    }

    // For tests: wakes the loop and blocks until no block of the current mode waits, no handler
    // runs and no timer is due at the clock's current time. Answers false after `safetyLimit`
    // of real time, so that a faulty test fails instead of hanging.
    bool drain(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

  private:
    struct Core;
    std::shared_ptr<Core> core_;
    // Last, so that its thread ends before the core goes.
    std::unique_ptr<time::TimerQueue> queue_;
};

}  // namespace platform::concurrency

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <vector>

#include "Platform/Concurrency/RunLoop.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/TimerQueue.h"

namespace platform::concurrency {

namespace detail {
// One main-queue timer's state, shared by its handle and its posted firings.
struct MainTimerState;
}  // namespace detail

// A timer on the main queue. Dropping the handle cancels it.
class MainTimer {
  public:
    MainTimer() = default;
    MainTimer(MainTimer&&) noexcept = default;
    MainTimer& operator=(MainTimer&& other) noexcept;
    MainTimer(const MainTimer&) = delete;
    MainTimer& operator=(const MainTimer&) = delete;
    ~MainTimer() { cancel(); }

    // The handler will not run again; called on the loop's thread, not even a firing that is
    // already posted.
    void cancel();
    bool isScheduled() const { return state_ != nullptr; }

  private:
    friend class MainQueue;
    MainTimer(time::Timer timer, std::shared_ptr<detail::MainTimerState> state)
        : timer_(std::move(timer)), state_(std::move(state)) {}

    time::Timer timer_;
    std::shared_ptr<detail::MainTimerState> state_;
};

// The run loop of the application's main thread: work posted from any thread runs on the
// thread that runs the loop, one item at a time, in the order posted. User-interface state and
// the owners of the kit's components live there; components that report to their owner post
// to the queue they were given.
//
// The application runs the loop with run() on its main thread. A test instead runs what has
// been posted with runUntilIdle() on its own thread, at the points it chooses.
//
// Delayed work and timers fall due on the clock that was current when the queue was made, so a
// test drives them with a ManualClock: a serial timer queue of the platform's keeps the
// deadlines and posts each firing to the loop, where it runs like any posted work.
//
// The loop runs in a mode, as a run loop does: the default mode, or event tracking while the
// user interface tracks a menu or a held control. Posted work, delayed work and timers of the
// common modes run in either; a timer of one mode only runs while the loop is in it, and one
// that fell due in another mode fires once when its mode comes back. So the timers that must go
// on while a menu is open are common-mode timers, and those that may pause are default-mode ones.
class MainQueue {
  public:
    explicit MainQueue(std::shared_ptr<time::Clock> clock = time::currentClock());
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // Posts `work` to run on the loop after the work posted before it. Never blocks and never
    // runs the work on the calling thread, even when that thread runs the loop.
    void async(std::function<void()> work);

    // Posts `work` to the loop once `delay` has passed on the queue's clock. It cannot be
    // taken back; work that must be cancellable is a timer.
    void asyncAfter(time::Clock::Duration delay, std::function<void()> work);

    // Runs `handler` on the loop `delay` from now and then, with an interval, every `interval`
    // after that, with the rhythm of the platform's timer queue (a timer that falls behind
    // fires once and keeps its rhythm). A repeating interval must be positive.
    MainTimer schedule(time::Clock::Duration delay, std::optional<time::Clock::Duration> interval,
                       std::function<void()> handler);
    // The same, for a timer that fires only while the loop runs in `mode` (`common`: in any).
    MainTimer schedule(RunLoopMode mode, time::Clock::Duration delay,
                       std::optional<time::Clock::Duration> interval,
                       std::function<void()> handler);

    // Switches the mode the loop runs in (`defaultMode` or `eventTracking`); switching to a
    // mode posts the firings that waited for it. May be called from any thread.
    void setRunningMode(RunLoopMode mode);
    RunLoopMode runningMode() const;

    // Runs posted work on the calling thread, waiting for more when there is none, until
    // stop() is called; work posted meanwhile stays for a later run. What a work item throws
    // leaves run() (the item is gone; the rest stays posted).
    void run();
    // Makes run() return once the item in progress, if any, has finished. May be called from
    // any thread and from the work itself.
    void stop();

    // For tests: runs on the calling thread everything posted, including what that work
    // posts and the delayed work and timers that have fallen due at the clock's current time,
    // until nothing is left; returns how many items ran. What an item throws leaves the call
    // like run().
    std::size_t runUntilIdle();
    // For tests: runs the first item that runUntilIdle() would run, if any, and answers whether
    // one ran, so that a test can let other threads catch up between two items.
    bool runOne();
    // For tests: blocks until work is posted (answering true at once when some is waiting),
    // or answers false once `safetyLimit` of real time has passed, so that a faulty test
    // fails instead of hanging.
    bool waitForWork(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

    // Whether the calling thread is running the loop (inside run() or runUntilIdle()).
    bool isCurrent() const;

  private:
    // Takes the next item, waiting for one when `wait` is set; none when there is none or
    // the loop was stopped.
    std::optional<std::function<void()>> next(bool wait);

    // The timer queue, made on first use so that a loop without timers has no thread.
    time::TimerQueue& timers();
    // Waits until the timers that have fallen due have posted their firings.
    void settleTimers();

    // Runs a timer's firing that reached the loop, or keeps it until its mode comes back.
    void fire(const std::shared_ptr<detail::MainTimerState>& state);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
    bool stopRequested_ = false;
    std::optional<std::thread::id> runner_;
    RunLoopMode mode_ = RunLoopMode::defaultMode;
    // Timers whose firing waits for their mode, each once.
    std::vector<std::shared_ptr<detail::MainTimerState>> waitingForMode_;

    std::shared_ptr<time::Clock> clock_;
    std::mutex timersMutex_;
    // The timers of delayed work until they fire, by number.
    std::map<std::uint64_t, time::Timer> delayedWork_;
    std::uint64_t nextDelayedWork_ = 0;
    // Last, so that it goes first: its thread posts to the members above.
    std::unique_ptr<time::TimerQueue> timers_;
};

}  // namespace platform::concurrency

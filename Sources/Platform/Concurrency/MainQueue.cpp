/*
 * Feeds one loop thread from a deque that any thread may fill. Timers and delayed work fall due on
 * the timer queue and reach the deque through async(); next() then hands out items one at a time
 * to run(), runUntilIdle() or runOne(), which call them with no lock held. mutex_ guards the
 * deque, the stop flag, the mode, the runner and the waiting firings; timersMutex_ guards the
 * timer queue and the delayed handles. Neither is taken here while the other is held.
 */
#include "Platform/Concurrency/MainQueue.h"

#include <stdexcept>
#include <utility>

namespace platform::concurrency {

namespace detail {

// Posted firings hold this weakly, so they find nothing once the handle has let go. A firing
// waiting for its mode holds it strongly, which is why the cancelled flag is needed too.
struct MainTimerState {
    MainTimerState(RunLoopMode mode, std::function<void()> handler)
        : mode(mode), handler(std::move(handler)) {}

    const RunLoopMode mode;
    const std::function<void()> handler;
    std::atomic<bool> cancelled = false;
    // Guarded by the queue's mutex: a firing already waits for the mode.
    bool waiting = false;
};

}  // namespace detail

namespace {

// Marks the calling thread as the loop's runner while the scope lives.
class RunnerScope {
  public:
    RunnerScope(std::mutex& mutex, std::optional<std::thread::id>& runner)
        : mutex_(mutex), runner_(runner) {
        std::lock_guard lock(mutex_);
        if (runner_ && *runner_ != std::this_thread::get_id()) {
            throw std::logic_error("the main queue is already run by another thread");
        }
        // A nested run on the same thread finds the runner already set and must leave it set: if a
        // work item calls runUntilIdle(), isCurrent() still answers true for the rest of that
        // item.
        outermost_ = !runner_;
        runner_ = std::this_thread::get_id();
    }
    ~RunnerScope() {
        if (outermost_) {
            std::lock_guard lock(mutex_);
            runner_.reset();
        }
    }
    RunnerScope(const RunnerScope&) = delete;
    RunnerScope& operator=(const RunnerScope&) = delete;

  private:
    std::mutex& mutex_;
    std::optional<std::thread::id>& runner_;
    bool outermost_ = false;
};

}  // namespace

MainTimer& MainTimer::operator=(MainTimer&& other) noexcept {
    if (this != &other) {
        // Dropping the old state would not be enough, as a firing that waits for its mode could
        // still keep it alive and run its handler.
        cancel();
        timer_ = std::move(other.timer_);
        state_ = std::move(other.state_);
    }
    return *this;
}

void MainTimer::cancel() {
    if (state_) {
        state_->cancelled.store(true);
        state_.reset();
    }
    timer_.cancel();
}

MainQueue::MainQueue(std::shared_ptr<time::Clock> clock) : clock_(std::move(clock)) {}

MainQueue::~MainQueue() {
    // Stops the timer thread before the state it posts to goes away.
    std::unique_ptr<time::TimerQueue> timers;
    {
        std::lock_guard lock(timersMutex_);
        timers = std::move(timers_);
    }
    // Done without timersMutex_, because a delayed firing under way needs that lock and stopping
    // its thread could otherwise hang.
    timers.reset();
}

time::TimerQueue& MainQueue::timers() {
    std::lock_guard lock(timersMutex_);
    if (!timers_) {
        timers_ = std::make_unique<time::TimerQueue>("platform.main-queue-timers", clock_);
    }
    return *timers_;
}

void MainQueue::settleTimers() {
    time::TimerQueue* timers = nullptr;
    {
        std::lock_guard lock(timersMutex_);
        timers = timers_.get();
    }
    if (timers != nullptr) {
        // Drained outside the lock for the same reason: firings of asyncAfter() take timersMutex_
        // themselves.
        timers->drain();
    }
}

MainTimer MainQueue::schedule(time::Clock::Duration delay,
                              std::optional<time::Clock::Duration> interval,
                              std::function<void()> handler) {
    return schedule(RunLoopMode::common, delay, interval, std::move(handler));
}

MainTimer MainQueue::schedule(RunLoopMode mode, time::Clock::Duration delay,
                              std::optional<time::Clock::Duration> interval,
                              std::function<void()> handler) {
    auto state = std::make_shared<detail::MainTimerState>(mode, std::move(handler));
    auto timer = timers().schedule(delay, interval, [this, weak = std::weak_ptr(state)] {
        // Each firing is posted; cancelling on the loop's thread also stops one that is
        // posted but has not run yet.
        async([this, weak] {
            if (const auto firing = weak.lock()) {
                fire(firing);
            }
        });
    });
    return MainTimer(std::move(timer), std::move(state));
}

void MainQueue::fire(const std::shared_ptr<detail::MainTimerState>& state) {
    if (state->cancelled.load()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (state->mode != RunLoopMode::common && state->mode != mode_) {
            // Firings that come in the wrong mode merge into one entry: three that reach the loop
            // during event tracking give a default-mode timer one handler call afterwards.
            if (!state->waiting) {
                state->waiting = true;
                waitingForMode_.push_back(state);
            }
            return;
        }
    }
    // Called without mutex_, so the handler may post work, switch modes or cancel its own timer;
    // the caller's shared pointer keeps the handler alive until it returns.
    state->handler();
}

void MainQueue::setRunningMode(RunLoopMode mode) {
    if (mode == RunLoopMode::common) {
        throw std::invalid_argument("the main queue runs in one mode, not in the common modes");
    }
    {
        std::lock_guard lock(mutex_);
        mode_ = mode;
        std::vector<std::shared_ptr<detail::MainTimerState>> still;
        for (auto& state : waitingForMode_) {
            if (state->mode != mode) {
                still.push_back(std::move(state));
                continue;
            }
            // Cleared before the firing is posted, since fire() checks the mode again: if the mode
            // changes once more before the item runs, the timer can go back on the waiting list.
            state->waiting = false;
            work_.push_back([this, weak = std::weak_ptr(state)] {
                if (const auto firing = weak.lock()) {
                    fire(firing);
                }
            });
        }
        waitingForMode_ = std::move(still);
    }
    posted_.notify_all();
}

RunLoopMode MainQueue::runningMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

void MainQueue::asyncAfter(time::Clock::Duration delay, std::function<void()> work) {
    std::lock_guard lock(timersMutex_);
    // Repeats the creation in timers() because that method locks timersMutex_, which is already
    // held here and is not recursive.
    if (!timers_) {
        timers_ = std::make_unique<time::TimerQueue>("platform.main-queue-timers", clock_);
    }
    const std::uint64_t number = nextDelayedWork_++;
    // Held until the firing: dropping a timer's handle would cancel it. The number is taken
    // under the lock the firing needs, so the handle is in place before it can fire.
    delayedWork_.emplace(
        number, timers_->schedule(delay, std::nullopt, [this, number, work = std::move(work)] {
            {
                std::lock_guard firing(timersMutex_);
                delayedWork_.erase(number);
            }
            async(work);
        }));
}

void MainQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    // Wakes all waiters, as waitForWork() shares this condition with run(); waking just one could
    // leave the loop asleep with work posted.
    posted_.notify_all();
}

void MainQueue::run() {
    const RunnerScope scope(mutex_, runner_);
    {
        std::lock_guard lock(mutex_);
        // Forgets any earlier stop(), so only one made after this point ends the run.
        stopRequested_ = false;
    }
    while (auto work = next(true)) {
        (*work)();
    }
}

void MainQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    posted_.notify_all();
}

std::size_t MainQueue::runUntilIdle() {
    const RunnerScope scope(mutex_, runner_);
    std::size_t count = 0;
    for (;;) {
        // Repeated before each item, because the previous one may have advanced the clock or
        // scheduled something already due.
        settleTimers();
        auto work = next(false);
        if (!work) {
            return count;
        }
        ++count;
        (*work)();
    }
}

bool MainQueue::runOne() {
    const RunnerScope scope(mutex_, runner_);
    settleTimers();
    auto work = next(false);
    if (!work) {
        return false;
    }
    (*work)();
    return true;
}

bool MainQueue::waitForWork(std::chrono::milliseconds safetyLimit) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, safetyLimit, [this] { return !work_.empty(); });
}

bool MainQueue::isCurrent() const {
    std::lock_guard lock(mutex_);
    // With no runner the optional is empty and equals no thread id, so the answer is false.
    return runner_ == std::this_thread::get_id();
}

std::optional<std::function<void()>> MainQueue::next(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) {
        posted_.wait(lock, [this] { return stopRequested_ || !work_.empty(); });
        // A stop wins over posted work: if the first of three items calls stop(), the other two
        // stay in the deque. Calls that do not wait ignore the flag.
        if (stopRequested_) {
            return std::nullopt;
        }
    }
    if (work_.empty()) {
        return std::nullopt;
    }
    auto work = std::move(work_.front());
    work_.pop_front();
    return work;
}

}  // namespace platform::concurrency

#include "Platform/Time/TimerQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform::time {

struct TimerQueue::Core {
    std::string label;
    std::shared_ptr<Clock> clock;

    std::mutex mutex;
    std::condition_variable changed;
    // Told whenever the thread finishes a handler or looks for more to do; drain() waits on it.
    std::condition_variable settled;
    // The timers that have not fallen due for the last time.
    std::vector<std::shared_ptr<Timer::State>> timers;
    // Posted work and fired timers, in the order they are to run.
    std::deque<std::shared_ptr<Timer::State>> ready;
    bool running = false;
    // Set while the queue thread waits on the clock; requesting it ends that wait so the
    // thread looks at its timers again.
    std::stop_source* clockWait = nullptr;
    bool shuttingDown = false;
    std::thread thread;
    std::thread::id threadID;

    void wakeLocked() {
        if (clockWait != nullptr) {
            clockWait->request_stop();
        }
        changed.notify_all();
    }

    // Moves the timers due at `now` behind the ready work, earliest deadline first.
    void queueDueTimersLocked(Clock::TimePoint now);
    bool isSettledLocked();
    void run();
};

struct Timer::State {
    std::weak_ptr<TimerQueue::Core> queue;
    std::function<void()> handler;
    Clock::TimePoint deadline;
    std::optional<Clock::Duration> interval;
    std::atomic<bool> cancelled = false;
};

void TimerQueue::Core::queueDueTimersLocked(Clock::TimePoint now) {
    std::erase_if(timers, [](const auto& timer) { return timer->cancelled.load(); });
    std::vector<std::shared_ptr<Timer::State>> due;
    for (const auto& timer : timers) {
        if (timer->deadline <= now) {
            due.push_back(timer);
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& lhs, const auto& rhs) {
        return lhs->deadline < rhs->deadline;
    });
    for (const auto& timer : due) {
        ready.push_back(timer);
        if (timer->interval) {
            auto next = timer->deadline + *timer->interval;
            while (next <= now) {
                next += *timer->interval;
            }
            timer->deadline = next;
        } else {
            std::erase(timers, timer);
        }
    }
}

bool TimerQueue::Core::isSettledLocked() {
    if (running || !ready.empty()) {
        return false;
    }
    const auto now = clock->now();
    return std::none_of(timers.begin(), timers.end(), [now](const auto& timer) {
        return !timer->cancelled && timer->deadline <= now;
    });
}

void TimerQueue::Core::run() {
    std::unique_lock lock(mutex);
    while (!shuttingDown) {
        queueDueTimersLocked(clock->now());
        if (!ready.empty()) {
            const auto next = ready.front();
            ready.pop_front();
            if (next->cancelled) {
                continue;
            }
            running = true;
            lock.unlock();
            next->handler();
            lock.lock();
            running = false;
            settled.notify_all();
            continue;
        }
        settled.notify_all();
        if (timers.empty()) {
            changed.wait(lock);
            continue;
        }
        const auto earliest = std::min_element(
            timers.begin(), timers.end(),
            [](const auto& lhs, const auto& rhs) { return lhs->deadline < rhs->deadline; });
        const auto deadline = (*earliest)->deadline;
        std::stop_source wake;
        clockWait = &wake;
        lock.unlock();
        clock->waitUntil(deadline, wake.get_token());
        lock.lock();
        clockWait = nullptr;
    }
    settled.notify_all();
}

TimerQueue::TimerQueue(std::string label, std::shared_ptr<Clock> clock)
    : core_(std::make_shared<Core>()) {
    core_->label = std::move(label);
    core_->clock = std::move(clock);
    std::lock_guard lock(core_->mutex);
    core_->thread = std::thread([core = core_] { core->run(); });
    core_->threadID = core_->thread.get_id();
}

TimerQueue::~TimerQueue() {
    {
        std::lock_guard lock(core_->mutex);
        core_->shuttingDown = true;
        for (const auto& timer : core_->timers) {
            timer->cancelled = true;
        }
        for (const auto& work : core_->ready) {
            work->cancelled = true;
        }
        core_->wakeLocked();
    }
    if (core_->thread.get_id() == std::this_thread::get_id()) {
        // Dropped by one of its own handlers: the thread holds the core and ends by itself.
        core_->thread.detach();
    } else {
        core_->thread.join();
    }
}

const std::string& TimerQueue::label() const {
    return core_->label;
}

const std::shared_ptr<Clock>& TimerQueue::clock() const {
    return core_->clock;
}

bool TimerQueue::isCurrent() const {
    return core_->threadID == std::this_thread::get_id();
}

void TimerQueue::async(std::function<void()> work) {
    auto state = std::make_shared<Timer::State>();
    state->queue = core_;
    state->handler = std::move(work);
    std::lock_guard lock(core_->mutex);
    if (core_->shuttingDown) {
        return;
    }
    core_->ready.push_back(std::move(state));
    core_->wakeLocked();
}

Timer TimerQueue::schedule(Clock::Duration delay, std::optional<Clock::Duration> interval,
                           std::function<void()> handler) {
    if (interval && *interval <= Clock::Duration::zero()) {
        throw std::invalid_argument("a repeating timer needs a positive interval");
    }
    auto state = std::make_shared<Timer::State>();
    state->queue = core_;
    state->handler = std::move(handler);
    state->deadline =
        core_->clock->now() + std::chrono::duration_cast<Clock::TimePoint::duration>(delay);
    state->interval = interval;
    {
        std::lock_guard lock(core_->mutex);
        core_->timers.push_back(state);
        core_->wakeLocked();
    }
    return Timer(std::move(state));
}

bool TimerQueue::drain(std::chrono::milliseconds safetyLimit) {
    std::unique_lock lock(core_->mutex);
    // A timer that falls due only because the clock moved is noticed once the queue thread
    // wakes from its clock wait; waking it here makes it look at once.
    core_->wakeLocked();
    return core_->settled.wait_for(lock, safetyLimit, [this] { return core_->isSettledLocked(); });
}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void Timer::cancel() {
    if (!state_) {
        return;
    }
    state_->cancelled = true;
    if (const auto queue = state_->queue.lock()) {
        std::lock_guard lock(queue->mutex);
        queue->wakeLocked();
    }
    state_.reset();
}

}  // namespace platform::time

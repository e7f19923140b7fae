#include "Platform/Time/TimerQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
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
    std::vector<std::shared_ptr<Timer::State>> timers;
    // Set while the queue thread waits on the clock; requesting it ends that wait so the
    // thread looks at its timers again.
    std::stop_source* clockWait = nullptr;
    bool shuttingDown = false;
    std::thread thread;

    void wakeLocked() {
        if (clockWait != nullptr) {
            clockWait->request_stop();
        }
        changed.notify_all();
    }

    void run();
};

struct Timer::State {
    std::weak_ptr<TimerQueue::Core> queue;
    std::function<void()> handler;
    Clock::TimePoint deadline;
    std::optional<Clock::Duration> interval;
    std::atomic<bool> cancelled = false;
};

void TimerQueue::Core::run() {
    std::unique_lock lock(mutex);
    while (!shuttingDown) {
        std::erase_if(timers, [](const auto& timer) { return timer->cancelled.load(); });
        if (timers.empty()) {
            changed.wait(lock);
            continue;
        }
        const auto earliest = *std::min_element(
            timers.begin(), timers.end(),
            [](const auto& lhs, const auto& rhs) { return lhs->deadline < rhs->deadline; });
        const auto now = clock->now();
        if (now < earliest->deadline) {
            std::stop_source wake;
            clockWait = &wake;
            lock.unlock();
            clock->waitUntil(earliest->deadline, wake.get_token());
            lock.lock();
            clockWait = nullptr;
            continue;
        }
        if (earliest->interval) {
            auto next = earliest->deadline + *earliest->interval;
            while (next <= now) {
                next += *earliest->interval;
            }
            earliest->deadline = next;
        } else {
            std::erase(timers, earliest);
        }
        lock.unlock();
        if (!earliest->cancelled) {
            earliest->handler();
        }
        lock.lock();
    }
}

TimerQueue::TimerQueue(std::string label, std::shared_ptr<Clock> clock)
    : core_(std::make_shared<Core>()) {
    core_->label = std::move(label);
    core_->clock = std::move(clock);
    core_->thread = std::thread([core = core_] { core->run(); });
}

TimerQueue::~TimerQueue() {
    {
        std::lock_guard lock(core_->mutex);
        core_->shuttingDown = true;
        for (const auto& timer : core_->timers) {
            timer->cancelled = true;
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

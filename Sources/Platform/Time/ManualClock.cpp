/*
 * Keeps virtual time and the list of pending sleepers under one mutex, with one condition variable
 * for every change to either. waitUntil() lists its caller and blocks; advance() moves the time,
 * unlists the sleepers now due and wakes the waiters.
 */
#include "Platform/Time/ManualClock.h"

#include <algorithm>

namespace platform::time {

ManualClock::ManualClock(TimePoint start) : now_(start) {}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualClock::waitUntil(TimePoint deadline, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // A deadline already reached answers true even if a stop was requested, and never counts as
    // pending.
    if (now_ >= deadline) {
        return true;
    }
    const std::size_t id = nextSleeperID_++;
    sleepers_.push_back({id, deadline});
    // Sleepers and waiting tests share this variable, so all are woken and each checks its own
    // condition again.
    changed_.notify_all();
    // A stop request ends the wait with the condition's current value, so false means cancelled
    // before the deadline.
    const bool reached = changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    // advance() takes the sleepers it wakes off the list itself; a cancelled one leaves.
    std::erase_if(sleepers_, [id](const Sleeper& sleeper) { return sleeper.id == id; });
    return reached;
}

void ManualClock::advance(Duration duration) {
    {
        std::lock_guard lock(mutex_);
        now_ += std::chrono::duration_cast<TimePoint::duration>(duration);
        // Done under the same lock as the move, so the pending count is right before the woken
        // threads have run.
        std::erase_if(sleepers_,
                      [this](const Sleeper& sleeper) { return sleeper.deadline <= now_; });
    }
    changed_.notify_all();
}

bool ManualClock::waitForSleepers(std::size_t count, std::chrono::milliseconds safetyLimit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, safetyLimit, [&] { return sleepers_.size() >= count; });
}

bool ManualClock::waitForSleeperUntil(TimePoint deadline, std::chrono::milliseconds safetyLimit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, safetyLimit, [&] {
        return std::ranges::any_of(
            sleepers_, [&](const Sleeper& sleeper) { return sleeper.deadline == deadline; });
    });
}

std::size_t ManualClock::pendingSleeperCount() const {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
}

std::vector<Clock::TimePoint> ManualClock::pendingDeadlines() const {
    std::vector<TimePoint> deadlines;
    {
        std::lock_guard lock(mutex_);
        for (const auto& sleeper : sleepers_) {
            deadlines.push_back(sleeper.deadline);
        }
    }
    std::sort(deadlines.begin(), deadlines.end());
    return deadlines;
}

}  // namespace platform::time

/*
 * Matches returning key events against a queue of time-stamped notes: note() appends, claim()
 * erases one match, and both drop expired notes first under the same mutex.
 */
#include "Platform/Desktop/Events/PostedEventLedger.h"

#include <algorithm>

namespace platform::events {

PostedEventLedger::PostedEventLedger(std::shared_ptr<time::Clock> clock,
                                     time::Clock::Duration lifetime)
    : clock_(std::move(clock)), lifetime_(lifetime) {}

void PostedEventLedger::note(std::uint32_t keycode, bool press) {
    const auto now = clock_->now();
    std::lock_guard lock(mutex_);
    dropExpiredLocked(now);
    notes_.push_back({keycode, press, now});
}

bool PostedEventLedger::claim(std::uint32_t keycode, bool press) {
    const auto now = clock_->now();
    std::lock_guard lock(mutex_);
    dropExpiredLocked(now);
    // Searching from the front finds the oldest match; erasing just that one lets two equal posts
    // be claimed twice.
    const auto found = std::find_if(notes_.begin(), notes_.end(), [&](const Note& entry) {
        return entry.keycode == keycode && entry.press == press;
    });
    if (found == notes_.end()) {
        return false;
    }
    notes_.erase(found);
    return true;
}

std::size_t PostedEventLedger::pendingCount() const {
    // Expired notes still count here until the next note() or claim() drops them.
    std::lock_guard lock(mutex_);
    return notes_.size();
}

void PostedEventLedger::dropExpiredLocked(time::Clock::TimePoint now) {
    // New notes go to the back, so the loop stops at the first fresh one. A note aged exactly
    // lifetime_ stays.
    while (!notes_.empty() && now - notes_.front().noted > lifetime_) {
        notes_.pop_front();
    }
}

}  // namespace platform::events

#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "Platform/Time/Clock.h"

namespace platform::events {

// Tells the application's own synthetic key events from the same keys posted by other tools,
// on a session whose events carry no user data: on Linux every synthetic key event, ours or
// xdotool's, comes from the one XTest device. Each of our posts is noted just before it is
// sent; an event that comes back from the synthetic device is ours when it matches the oldest
// note of the same key and direction, as the server replays one client's posts in the order
// they were sent. Should another tool post the very same key at the very same moment, the two
// events are alike and either may be taken for ours; one of them still counts as the other
// tool's. A note not claimed within `lifetime` is dropped: the server discards some posts (the
// release of a key that is already up), and a stale note must not claim a later event.
//
// Safe to use from several threads.
class PostedEventLedger {
  public:
    explicit PostedEventLedger(std::shared_ptr<time::Clock> clock,
                               time::Clock::Duration lifetime = std::chrono::seconds(2));

    void note(std::uint32_t keycode, bool press);
    // Whether an event of the synthetic device is one of ours; a match is used up.
    bool claim(std::uint32_t keycode, bool press);

    std::size_t pendingCount() const;

  private:
    struct Note {
        std::uint32_t keycode;
        bool press;
        time::Clock::TimePoint noted;
    };

    void dropExpiredLocked(time::Clock::TimePoint now);

    std::shared_ptr<time::Clock> clock_;
    time::Clock::Duration lifetime_;
    mutable std::mutex mutex_;
    std::deque<Note> notes_;
};

}  // namespace platform::events

#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Events/SimulatedKeyEventSystem.h"
#include "Platform/Time/ManualClock.h"
#include "Platform/Time/ReferenceDate.h"
#include "Talvoro/HotkeyMonitor.h"

namespace talvoro {

inline std::ostream& operator<<(std::ostream& out, HotkeyMonitor::Event::Kind kind) {
    switch (kind) {
        case HotkeyMonitor::Event::Kind::pressed:
            return out << "pressed";
        case HotkeyMonitor::Event::Kind::released:
            return out << "released";
        case HotkeyMonitor::Event::Kind::escape:
            return out << "escape";
        case HotkeyMonitor::Event::Kind::chord:
            return out << "chord";
        case HotkeyMonitor::Event::Kind::timedOut:
            return out << "timedOut";
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& out, const HotkeyMonitor::Event& event) {
    return out << event.kind << "@" << event.time;
}

// A key monitor on the simulated keyboard and a manual clock, with the controller's side: the
// main queue, run when the test settles, and what reached it.
class MonitorHarness {
  public:
    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::events::SimulatedKeyEventSystem keys{clock};
    platform::concurrency::MainQueue mainQueue;
    std::unique_ptr<HotkeyMonitor> monitor =
        std::make_unique<HotkeyMonitor>(keys, mainQueue, clock);
    std::vector<HotkeyMonitor::Event> events;
    std::vector<bool> tapReady;

    explicit MonitorHarness(Hotkey hotkey = Hotkey::fn) {
        monitor->onEvent = [this](const HotkeyMonitor::Event& event) { events.push_back(event); };
        monitor->onTapReady = [this](bool ready) { tapReady.push_back(ready); };
        monitor->updateShared([hotkey](HotkeyMonitor::Shared& shared) { shared.hotkey = hotkey; });
    }

    // Starts the monitor and waits until its tap is installed (or refused).
    void start() {
        monitor->start();
        ASSERT_TRUE(mainQueue.waitForWork()) << "the tap thread never reported";
        settle();
    }

    // Lets everything made so far travel: the key stream with the tap's verdicts, the tap
    // thread's timers due now, then the main queue.
    void settle() {
        ASSERT_TRUE(keys.drain());
        if (auto* loop = monitor->runLoop()) {
            ASSERT_TRUE(loop->drain());
        }
        ASSERT_TRUE(keys.drain());
        mainQueue.runUntilIdle();
    }

    void advance(platform::time::Clock::Duration duration) {
        clock->advance(duration);
        settle();
    }

    // Advances in steps of the poll interval, settling after each, so every poll runs.
    void advanceByPolls(int polls) {
        for (int poll = 0; poll < polls; ++poll) {
            advance(HotkeyMonitor::kPollInterval);
        }
    }

    double now() const { return platform::time::secondsSinceReferenceDate(clock->now()); }

    std::vector<HotkeyMonitor::Event::Kind> kinds() const {
        std::vector<HotkeyMonitor::Event::Kind> result;
        for (const auto& event : events) {
            result.push_back(event.kind);
        }
        return result;
    }

    // The key codes of what reached the applications, in order.
    std::vector<platform::events::KeyCode> deliveredKeys() const {
        std::vector<platform::events::KeyCode> result;
        for (const auto& event : keys.deliveredEvents()) {
            result.push_back(event.keyCode);
        }
        return result;
    }
};

}  // namespace talvoro

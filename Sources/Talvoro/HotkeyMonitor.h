#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/RunLoop.h"
#include "Platform/Desktop/Events/KeyEvent.h"
#include "Platform/Desktop/Events/KeyEventSystem.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/Hotkey.h"

namespace talvoro {

// Watches the whole session's keyboard for the dictation key and turns it into five events for
// the dictation controller: the key went down, it came up, Esc, a chord (another key or a new
// modifier joined the key) and a time-out.
//
// The monitor owns one thread, "Talvoro hotkey", with its own run loop. On it live a tap on the
// session's key event stream, which sees every key event before any application does, and a
// 0.05 s poll of the key state that catches a key-up the tap never delivered. The tap swallows
// the Fn key while it is the dictation key, and Esc while a dictation is under way; the events
// the application posts itself carry talvoroEventMarker and are ignored.
//
// Threads: the controller sets onEvent and onTapReady on the main thread before start() and
// writes the shared state with updateShared(); every callback reaches it through the main
// queue, in the order the tap thread posted them. Everything else belongs to the tap thread.
// There is no stop: the thread runs until the monitor is destroyed (with the process, in the
// application), and a destroyed monitor's queued events are dropped.
class HotkeyMonitor {
  public:
    // What the controller hears.
    struct Event {
        enum class Kind {
            // The key went down; `time` is the press's absolute time.
            pressed,
            // The key came up; `time` is the release's absolute time (or that of the poll that
            // gave up on the key).
            released,
            // Esc was pressed while the key was held or the controller was busy.
            escape,
            // Another key or a new modifier went down while the key was held; also when the
            // tap is removed while the key is held.
            chord,
            // The key has counted as held for more than 900 s.
            timedOut,
        };

        Kind kind = Kind::pressed;
        // Seconds since 2001-01-01 00:00:00 UTC on the monitor's clock; 0 unless pressed or
        // released.
        double time = 0;

        static Event pressed(double time) { return {Kind::pressed, time}; }
        static Event released(double time) { return {Kind::released, time}; }
        static Event escape() { return {Kind::escape, 0}; }
        static Event chord() { return {Kind::chord, 0}; }
        static Event timedOut() { return {Kind::timedOut, 0}; }

        friend bool operator==(const Event&, const Event&) = default;
    };

    // The only state other threads touch: the dictation key and whether the controller has a
    // dictation under way (so that Esc belongs to the application).
    struct Shared {
        Hotkey hotkey = Hotkey::fn;
        bool busy = false;

        friend bool operator==(const Shared&, const Shared&) = default;
    };

    // A key held for longer than this (in seconds) has timed out.
    static constexpr double kHoldLimitSeconds = 900;
    static constexpr auto kPollInterval = std::chrono::milliseconds(50);
    // Polls in a row that must find the key up, once seen down, before it counts as released.
    static constexpr int kReleaseMissLimit = 3;
    static constexpr auto kRetryInterval = std::chrono::milliseconds(1500);

    // `keys` and `mainQueue` must outlive the monitor. Times are read from `clock`.
    HotkeyMonitor(platform::events::KeyEventSystem& keys,
                  platform::concurrency::MainQueue& mainQueue,
                  std::shared_ptr<platform::time::Clock> clock = platform::time::currentClock());
    // Removes the tap and ends the thread; events still queued for the main thread are dropped.
    ~HotkeyMonitor();
    HotkeyMonitor(const HotkeyMonitor&) = delete;
    HotkeyMonitor& operator=(const HotkeyMonitor&) = delete;

    // Set by the controller before start(); always called on the main queue.
    std::function<void(const Event&)> onEvent;
    std::function<void(bool ready)> onTapReady;

    // Starts the tap thread, which installs the tap (retrying every 1.5 s while the session
    // refuses it). Does nothing when the thread already exists. Returns at once.
    void start();

    // Removes the tap and installs it again, on the tap thread; for when the permission to
    // watch the keyboard has just been granted. Does nothing before the tap thread has
    // recorded its run loop. Returns at once.
    void reinstall();

    // Reads the shared state.
    Shared shared() const;
    // Changes the shared state under its lock. A new key takes effect with the next event and
    // the next poll, without reinstalling the tap; the keys the tap holds for swallowing follow
    // on the tap thread.
    void updateShared(const std::function<void(Shared&)>& change);

    // The tap's callback: decides one event and hands what it means to the main queue. Called
    // on the tap thread only (a benchmark reaches it there through runLoop()->sync()).
    platform::events::TapVerdict handle(const platform::events::KeyEvent& event);

    // The tap thread's run loop, once the thread has recorded it; null before.
    platform::concurrency::RunLoop* runLoop() const { return runLoop_.load(); }

  private:
    bool install();
    void installOrRetry();
    void removeTap();
    void setHeld(bool down, platform::events::EventFlags flags);
    void cancelHold(const Event& event);
    void startPolling();
    void poll();
    void post(const Event& event);
    void report(bool ready);
    // Keeps the tap's swallowable keys in step with the key, `busy` and `held`.
    void updateSwallowing();
    double now() const;

    platform::events::KeyEventSystem& keys_;
    platform::concurrency::MainQueue& mainQueue_;
    std::shared_ptr<platform::time::Clock> clock_;
    platform::log::Logger log_{"com.ostrelbimna.talvoro", "hotkey"};
    // Queued callbacks hold it weakly: once it is gone, they do nothing.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

    mutable std::mutex sharedMutex_;
    Shared shared_;

    std::unique_ptr<platform::concurrency::RunLoop> thread_;
    std::atomic<platform::concurrency::RunLoop*> runLoop_ = nullptr;

    // From here on, touched only on the tap thread.
    std::unique_ptr<platform::events::KeyEventTap> tap_;
    bool held_ = false;
    double pressedAt_ = 0;
    platform::events::EventFlags modifiersAtPress_ = 0;
    bool sawHeldWhilePolling_ = false;
    int releaseMisses_ = 0;
    platform::concurrency::RunLoopTimer pollTimer_;
    platform::concurrency::RunLoopTimer retryTimer_;
};

}  // namespace talvoro

#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "Platform/Desktop/Events/KeyEventSystem.h"
#include "Platform/Time/Clock.h"

namespace platform::events {

// The simulated desktop's keyboard and key event stream: the user at the keys, the taps, and
// the applications that receive what passes them. The other simulated desktop services meet
// it here: a simulated application takes its key input with addReceiver() (the focused
// application receives every event that passes the taps, the paster's synthetic Command-V
// included) and reads currentLayout() to tell which key types "v".
//
// The stream is one thread of its own, like a window server: events (the user's and the
// posted ones) travel in the order they were made; each goes to the enabled taps, newest first,
// and waits for each callback's verdict on the tap's run loop before it goes on. As on Linux, a
// tap swallows only the keys it declared ahead (KeyEventTap::setSwallowableKeys); a swallow
// verdict for any other key lets the event pass.
//
// The user's presses change the hardware state at once; the event follows on the stream. A
// modifier key (ModifierKeys.h) travels as flagsChanged; every event carries the modifier flags
// of the moment it was made. Tests wait for the stream with drain() instead of sleeping.
class SimulatedKeyEventSystem final : public KeyEventSystem {
  public:
    // The events that reach the applications, in order, on the stream's thread.
    using Receiver = std::function<void(const KeyEvent&)>;

    // Idle time is measured on `clock`. The layout starts as US.
    explicit SimulatedKeyEventSystem(std::shared_ptr<time::Clock> clock = time::currentClock());
    // Stops the stream; events still on it are dropped. Taps must be gone first.
    ~SimulatedKeyEventSystem() override;
    SimulatedKeyEventSystem(const SimulatedKeyEventSystem&) = delete;
    SimulatedKeyEventSystem& operator=(const SimulatedKeyEventSystem&) = delete;

    std::unique_ptr<KeyEventTap> createTap(concurrency::RunLoop& runLoop,
                                           concurrency::RunLoopMode mode,
                                           KeyEventTapCallback callback) override;
    bool isKeyDown(KeyCode key) override;
    EventFlags currentFlags() override;
    // Sends the event as posted (only its marker survives as user data); it changes no
    // hardware state and counts as no user input.
    void post(const KeyEvent& event) override;
    std::shared_ptr<const KeyboardLayout> currentLayout() override;
    // Since the user's last press, release or noteInput(), or since creation.
    std::optional<double> secondsSinceLastInput() override;

    // The user. Pressing a key already down repeats it (another key down; modifiers only once).
    void press(KeyCode key);
    void release(KeyCode key);
    void type(KeyCode key);
    // The key comes up in the hardware, but its event is lost on the way: no tap sees it.
    void releaseUnseen(KeyCode key);
    // While hidden, the hardware state never shows the key down, whatever the user does.
    void hideKeyState(KeyCode key, bool hidden);
    // Puts an event on the stream as the user's input, untouched: no state changes.
    void inject(const KeyEvent& event);
    // Pointer input: counts as the user's input for the idle time.
    void noteInput();

    // The session turns every enabled tap off and tells each callback with `reason`
    // (tapDisabledByTimeout or tapDisabledByUserInput).
    void disableTaps(KeyEventType reason);
    // While set, createTap() answers none, as a session without a display or permission does.
    void setRefusesTaps(bool refuses);
    // None stands for a session without layout data.
    void setLayout(std::shared_ptr<const KeyboardLayout> layout);

    std::size_t addReceiver(Receiver receiver);
    // Once this returns, the receiver is not running and is never called again: what it
    // captured may go.
    void removeReceiver(std::size_t id);
    // Every event that reached the applications so far, in order.
    std::vector<KeyEvent> deliveredEvents() const;
    void clearDeliveredEvents();
    // The keys the installed, enabled taps may swallow now.
    std::set<KeyCode> swallowableKeys() const;
    std::size_t installedTapCount() const;

    // Blocks until every event made so far has passed or been swallowed (each tap's verdict
    // included). Answers false after `safetyLimit` of real time.
    bool drain(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

  private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace platform::events

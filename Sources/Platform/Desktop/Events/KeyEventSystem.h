#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Concurrency/RunLoop.h"
#include "Platform/Desktop/Events/KeyEvent.h"
#include "Platform/Desktop/Events/KeyEventTap.h"
#include "Platform/Desktop/Events/KeyboardLayout.h"

namespace platform::events {

// Decides, for one event, whether it goes on to the applications.
using KeyEventTapCallback = std::function<TapVerdict(const KeyEvent&)>;

// The login session's keyboard: its event stream, which taps watch and the application posts
// to, the state of its keys, its layout and how long the user has been idle. One object serves
// the whole application: the key monitor taps it and the paster posts through it, and the
// session tells the monitor's tap the paster's events apart by their marker.
//
// Every call is safe from any thread and never throws.
class KeyEventSystem {
  public:
    virtual ~KeyEventSystem() = default;

    // Installs an active tap at the head of the session's stream that sees every key down, key
    // up and modifier change of the session (the application's own posts included) before any
    // application does. `callback` runs on `runLoop`'s thread while it runs in `mode`, one
    // event at a time, in the order of the stream, and its verdict decides whether the event
    // goes on (see KeyEventTap::setSwallowableKeys); for the tapDisabled notifications the
    // verdict is ignored. None when the session refuses a tap (no display yet, or no right to
    // watch the keyboard): the caller may try again later. `runLoop` must outlive the tap.
    virtual std::unique_ptr<KeyEventTap> createTap(concurrency::RunLoop& runLoop,
                                                   concurrency::RunLoopMode mode,
                                                   KeyEventTapCallback callback) = 0;

    // Whether the key is down in the hardware's current state, whatever taps saw of it; false
    // when the session cannot tell.
    virtual bool isKeyDown(KeyCode key) = 0;
    // The modifier flags of the hardware's current state (0 when the session cannot tell).
    virtual EventFlags currentFlags() = 0;

    // Posts a synthetic key-down or key-up event at the head of the session's stream, before
    // every tap, as if typed: the application with keyboard focus receives it unless a tap
    // swallows it. The modifiers in `flags` are held around the key, from just before its key
    // down until just after its key up. A `sourceUserData` of talvoroEventMarker comes back on
    // the event in every tap; other values do not survive. Other event types, and posts the
    // session cannot make, are dropped.
    virtual void post(const KeyEvent& event) = 0;

    // The keyboard layout in use now; none when the session has no layout data.
    virtual std::shared_ptr<const KeyboardLayout> currentLayout() = 0;

    // Seconds since the user's last input of any kind (keys or pointer); none when the session
    // cannot tell.
    virtual std::optional<double> secondsSinceLastInput() = 0;
};

}  // namespace platform::events

#pragma once

#include <memory>
#include <string>

#include "Platform/Desktop/Events/KeyEventSystem.h"
#include "Platform/Time/Clock.h"

namespace platform::events {

// The Linux session's keyboard, through the X server: XInput2 raw events to watch, key grabs
// to swallow, XTest to post, XKB for the layout, XQueryKeymap for the key state and the
// screen-saver extension for the idle time.
//
// Keys are the virtual codes of KeyCodes.h, matched to the keyboard by their XKB names. The
// Linux keyboard has no Fn key: the Menu key takes its place (and, as Fn is, it is swallowed
// while it is the dictation key); right Option is the right Alt key (AltGr on many layouts).
// The modifiers map by role: Control is Command, Super is Control, Alt and AltGr are Option.
// The flags carry no alphaShift (Caps Lock's state).
//
// X events carry no user data. The application's posts (the paste, and the keys a tap sends on)
// are noted as they are made and known again when they come back from the XTest device (see
// PostedEventLedger), where they get talvoroEventMarker.
//
// The display is opened when first needed and again after a failure, so a session whose
// display is not up yet is simply not ready: createTap() answers none until it is.
class X11KeyEventSystem final : public KeyEventSystem {
  public:
    // `displayName` as in DISPLAY (":0"); empty for the DISPLAY variable's. Posted notes expire
    // on `clock`.
    explicit X11KeyEventSystem(std::string displayName = {},
                               std::shared_ptr<time::Clock> clock = time::currentClock());
    ~X11KeyEventSystem() override;
    X11KeyEventSystem(const X11KeyEventSystem&) = delete;
    X11KeyEventSystem& operator=(const X11KeyEventSystem&) = delete;

    std::unique_ptr<KeyEventTap> createTap(concurrency::RunLoop& runLoop,
                                           concurrency::RunLoopMode mode,
                                           KeyEventTapCallback callback) override;
    bool isKeyDown(KeyCode key) override;
    EventFlags currentFlags() override;
    void post(const KeyEvent& event) override;
    std::shared_ptr<const KeyboardLayout> currentLayout() override;
    std::optional<double> secondsSinceLastInput() override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::events

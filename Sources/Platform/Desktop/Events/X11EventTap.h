#pragma once

// For the Linux key event backend only: a tap on the X server's key events.

#include <memory>
#include <set>

#include "Platform/Desktop/Events/KeyEventTap.h"
#include "Platform/Desktop/Events/PostedEventLedger.h"
#include "Platform/Desktop/Events/TapRelay.h"
#include "Platform/Desktop/Events/X11Display.h"

namespace platform::events::x11 {

// Watches every key of the session through XInput2's raw events on the root window, which
// come whatever window has focus and whatever grab is active, on a connection and a thread of
// its own that hands each event to the tap's callback and waits for its verdict.
//
// X delivers an event before anyone can decide on it, so swallowing is a passive grab of the
// swallowable keys (XGrabKey on the root window) set up ahead. Pressing a grabbed key grabs the
// whole keyboard until it comes up: the keys typed meanwhile come to this connection alone. The
// tap lets such a key pass by giving the grab up and posting the key again through XTest as
// one of ours (noted in the ledger, so the tap knows it); its key-up is posted when the user
// lets go. A key-up whose key-down never reached the applications stays swallowed.
//
// A grab takes our own posts too (the paste, sent while the dictation key is held). They are
// never the user's: once such a key's key-up has come, the keyboard is given back to the
// focused window, the key is sent on pressed and released at once, with the modifiers posted
// with it, and the keyboard is taken back while a swallowed key is still held, all under a grab
// of the server that keeps other clients' requests out. So the paste arrives once, the held key
// stays held and swallowed, and nothing we post is left down.
class X11EventTap final : public KeyEventTap {
  public:
    // None when the server lacks XInput 2.2 or XTest (what watching and replaying keys need).
    static std::unique_ptr<X11EventTap> create(DisplayHandle display,
                                               std::shared_ptr<PostedEventLedger> ledger,
                                               concurrency::RunLoop& runLoop,
                                               concurrency::RunLoopMode mode,
                                               KeyEventTapCallback callback);
    ~X11EventTap() override;

    void setEnabled(bool enabled) override;
    bool isEnabled() const override;
    void setSwallowableKeys(std::set<KeyCode> keys) override;

  private:
    struct Reader;
    explicit X11EventTap(std::unique_ptr<Reader> reader);

    std::unique_ptr<Reader> reader_;
};

}  // namespace platform::events::x11

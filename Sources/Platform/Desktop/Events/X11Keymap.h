#pragma once

// For the Linux key event backend only: the keyboard's keys in the event model's terms.

#include <X11/Xlib.h>

#include <array>
#include <bitset>
#include <optional>

#include "Platform/Desktop/Events/KeyEvent.h"

namespace platform::events::x11 {

// Which X key code is which virtual key, and which modifier each key sets, read from the
// server's keyboard description: keys by their XKB names (positions), modifiers by the
// modifier mapping in force (so a Caps Lock turned into Control counts as Control).
class X11Keymap {
  public:
    // All keys unnamed (0x100 plus the X key code) and no modifiers.
    X11Keymap();
    // Reads the keyboard of `display`; the unnamed keymap when it cannot be read.
    static X11Keymap read(Display* display);

    KeyCode virtualKey(unsigned xKeycode) const;
    std::optional<unsigned> xKeycode(KeyCode virtualKey) const;

    // Whether the key travels as flagsChanged: a modifier key by position or by mapping.
    bool isModifier(unsigned xKeycode) const;
    // The event flags of a keyboard whose keys in `down` (by X key code) are down.
    EventFlags flags(const std::bitset<256>& down) const;

  private:
    std::array<KeyCode, 256> virtualKeys_{};
    std::array<EventFlags, 256> modifierFlags_{};
};

// The keys down in the server's state now (XQueryKeymap), by X key code; a round trip, so the
// server has handled every request made on `display` before.
std::bitset<256> keysDown(Display* display);

}  // namespace platform::events::x11

#pragma once

#include "Platform/Desktop/Events/KeyEvent.h"

namespace platform::events {

// Whether the key is a modifier key (Shift, Control, Option, Command, either side, Caps Lock,
// Fn): its presses and releases travel as flagsChanged events, not as key downs and ups.
bool isModifierKey(KeyCode key);

// The flags a modifier key sets while it is down: its modifier's bit and its device bit (Fn
// sets secondaryFn). 0 for Caps Lock, which toggles alphaShift instead, and for other keys.
EventFlags flagsWhileDown(KeyCode key);

}  // namespace platform::events

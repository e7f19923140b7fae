#pragma once

#include <optional>
#include <string_view>

#include "Platform/Desktop/Events/KeyEvent.h"

namespace platform::events {

// The virtual key code of the key that XKB names `name` ("AC01", "RALT", "MENU": four
// characters at most, naming the key's position), none for a key the ANSI keyboard lacks.
std::optional<KeyCode> virtualKeyCodeForXkbName(std::string_view name);

// The character a keysym types, as one Unicode scalar value: Latin-1 keysyms and the keysyms
// that carry a code point; none for every other keysym (function keys, dead keys, and the
// legacy sets of other scripts, which the paste key never needs).
std::optional<char32_t> unicodeForKeysym(unsigned long keysym);

}  // namespace platform::events

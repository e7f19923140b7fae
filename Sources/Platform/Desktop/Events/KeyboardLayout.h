#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Desktop/Events/KeyEvent.h"

namespace platform::events {

// The modifier state a key is translated with: the layout's modifier byte.
namespace layoutmodifiers {

inline constexpr std::uint32_t none = 0;
// The shortcut modifier (Control on Linux): the key map a shortcut such as paste is looked up in.
inline constexpr std::uint32_t command = 1;
inline constexpr std::uint32_t shift = 2;
inline constexpr std::uint32_t alphaLock = 4;
// Option (AltGr on Linux: the layout's third level).
inline constexpr std::uint32_t option = 8;
inline constexpr std::uint32_t control = 16;

}  // namespace layoutmodifiers

// The keyboard layout in use when it was taken: what each key types. A snapshot: a later change
// of layout does not change it. Safe to use from any thread; translating never waits on the
// system.
class KeyboardLayout {
  public:
    virtual ~KeyboardLayout() = default;

    // What the key types with the modifiers held (a combination of layoutmodifiers), as UTF-16
    // code units, starting from a fresh dead-key state. None when the key types nothing under
    // those modifiers (a function or modifier key, a dead key, a code the keyboard lacks).
    virtual std::optional<std::u16string> translate(KeyCode key,
                                                    std::uint32_t modifierState) const = 0;
};

}  // namespace platform::events

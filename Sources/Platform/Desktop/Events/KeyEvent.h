#pragma once

#include <cstdint>

namespace platform::events {

// The kinds of event a key-event tap sees. The numbers are the session event stream's own,
// so that code and logs read the same on every backend.
enum class KeyEventType : std::uint32_t {
    keyDown = 10,
    keyUp = 11,
    // A modifier key went down or up: the event's flags tell the modifiers down after it.
    flagsChanged = 12,
    // Not key events: the session turned the tap off because its callback took too long, or
    // because the user's input asked for it. The tap stays off until it is enabled again.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// A key as the event stream names it: the virtual key code of the key's position on an ANSI
// keyboard (see KeyCodes.h), whatever character the layout gives it.
using KeyCode = std::uint16_t;

// Modifier flags of an event: which modifiers are down, device-independent bits for each
// modifier and device bits telling the left key from the right one.
using EventFlags = std::uint64_t;

namespace eventflags {

inline constexpr EventFlags alphaShift = 0x10000;  // Caps Lock is on
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
// Option; on Linux, Alt and AltGr.
inline constexpr EventFlags option = 0x80000;
// Command; on Linux, Control, the modifier of the shortcuts (Control-V pastes there).
inline constexpr EventFlags command = 0x100000;
inline constexpr EventFlags numericPad = 0x200000;
inline constexpr EventFlags help = 0x400000;
// The Fn key is down.
inline constexpr EventFlags secondaryFn = 0x800000;

// The four modifiers a shortcut is made of.
inline constexpr EventFlags shortcutModifiers = shift | control | option | command;

// Device bits: which of a pair of modifier keys is down.
inline constexpr EventFlags leftControlKey = 0x1;
inline constexpr EventFlags leftShiftKey = 0x2;
inline constexpr EventFlags rightShiftKey = 0x4;
inline constexpr EventFlags leftCommandKey = 0x8;
inline constexpr EventFlags rightCommandKey = 0x10;
inline constexpr EventFlags leftOptionKey = 0x20;
inline constexpr EventFlags rightOptionKey = 0x40;
inline constexpr EventFlags rightControlKey = 0x2000;

}  // namespace eventflags

// What an event carries in its source's user-data field when the application posted it itself:
// the four letters "TALV" read as one 32-bit integer, the first letter in the most significant
// byte. Taps recognise the application's own synthetic events by it.
inline constexpr std::int64_t talvoroEventMarker =
    (std::int64_t{'T'} << 24) | (std::int64_t{'A'} << 16) | (std::int64_t{'L'} << 8) | 'V';

// One event of the session's key event stream.
struct KeyEvent {
    KeyEventType type = KeyEventType::keyDown;
    KeyCode keyCode = 0;
    EventFlags flags = 0;
    // The source's user-data field: talvoroEventMarker on the application's own posts, 0 on
    // everything else (the Linux session carries no other values).
    std::int64_t sourceUserData = 0;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// What a tap's callback decides for one event.
enum class TapVerdict {
    // The event goes on to the applications.
    pass,
    // The event is dropped: no application sees it.
    swallow,
};

}  // namespace platform::events

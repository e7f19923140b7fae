/*
 * Classifies key codes by a range test and maps a held modifier to its flag bits by a switch. Both
 * functions keep no state, so callers can OR together the results for the keys that are down.
 */
#include "Platform/Desktop/Events/ModifierKeys.h"

#include "Platform/Desktop/Events/KeyCodes.h"

namespace platform::events {

// Relies on the modifier codes forming one unbroken run from rightCommand to function, both ends
// included.
bool isModifierKey(KeyCode key) {
    return key >= keycodes::rightCommand && key <= keycodes::function;
}

EventFlags flagsWhileDown(KeyCode key) {
    using namespace eventflags;
    switch (key) {
        case keycodes::shift:
            return shift | leftShiftKey;
        case keycodes::rightShift:
            return shift | rightShiftKey;
        case keycodes::control:
            return control | leftControlKey;
        case keycodes::rightControl:
            return control | rightControlKey;
        case keycodes::option:
            return option | leftOptionKey;
        case keycodes::rightOption:
            return option | rightOptionKey;
        case keycodes::command:
            return command | leftCommandKey;
        case keycodes::rightCommand:
            return command | rightCommandKey;
        case keycodes::function:
            return secondaryFn;
        // Caps Lock passes isModifierKey() yet lands here, so holding it adds no bits.
        default:
            return 0;
    }
}

}  // namespace platform::events

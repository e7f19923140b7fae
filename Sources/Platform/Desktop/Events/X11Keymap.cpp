/*
 * Builds a two-way table between X key codes and virtual keys, with the modifier flags each key
 * sets, and reads which keys are down. X11Keymap::read() starts from an unnamed keymap and fills
 * it from two independent server queries, so if one fails the other's results still count. The
 * lookups afterwards use only the stored arrays. The bit set from keysDown() is indexed by X key
 * code, the form flags() takes.
 */
#include "Platform/Desktop/Events/X11Keymap.h"

#include <X11/XKBlib.h>

#include <cstring>
#include <string_view>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Events/ModifierKeys.h"
#include "Platform/Desktop/Events/X11KeyNames.h"

namespace platform::events::x11 {

namespace {

// The event model's modifier for each row of the X modifier mapping: Control is the shortcut
// modifier (Command), Mod1 is Alt and Mod5 the third level (AltGr), both Option, and Mod4 is
// Super (Control). Lock, Mod2 (Num Lock) and Mod3 add nothing to the shortcut modifiers.
constexpr std::array<EventFlags, 8> kRowFlags = {
    eventflags::shift, 0, eventflags::command, eventflags::option, 0, 0, eventflags::control,
    eventflags::option};

// The device bits (and Fn's) a key sets by its position.
EventFlags positionFlags(KeyCode key) {
    constexpr EventFlags deviceBits =
        eventflags::leftControlKey | eventflags::leftShiftKey | eventflags::rightShiftKey |
        eventflags::leftCommandKey | eventflags::rightCommandKey | eventflags::leftOptionKey |
        eventflags::rightOptionKey | eventflags::rightControlKey | eventflags::secondaryFn;
    // The general modifiers are masked out because they have to come from the server's modifier
    // mapping; otherwise a remapped key would still count in its old role.
    return flagsWhileDown(key) & deviceBits;
}

}  // namespace

// Gives every key code a distinct virtual key, so a key whose name is not recognised can still be
// told from the others: code 38 becomes firstUnnamed + 38.
X11Keymap::X11Keymap() {
    for (unsigned code = 0; code < virtualKeys_.size(); ++code) {
        virtualKeys_[code] = static_cast<KeyCode>(keycodes::firstUnnamed + code);
    }
}

X11Keymap X11Keymap::read(Display* display) {
    X11Keymap keymap;
    // Asks for no map components, since the description is needed only to hold the key code range
    // and the names fetched next.
    if (XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd)) {
        if (XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names != nullptr &&
            xkb->names->keys != nullptr) {
            for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code && code < 256;
                 ++code) {
                const char* name = xkb->names->keys[code].name;
                // XKB names fill a fixed field of four bytes with no terminator when all four are
                // used, as in "AC01", so the length has to be bounded.
                const std::string_view keyName(name, strnlen(name, XkbKeyNameLength));
                if (const auto key = virtualKeyCodeForXkbName(keyName)) {
                    keymap.virtualKeys_[code] = *key;
                }
            }
        }
        XkbFreeKeyboard(xkb, 0, True);
    }
    if (XModifierKeymap* modifiers = XGetModifierMapping(display)) {
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < modifiers->max_keypermod; ++column) {
                // The mapping is one flat array of eight rows with max_keypermod entries each;
                // unused entries are 0.
                const unsigned code =
                    modifiers->modifiermap[row * modifiers->max_keypermod + column];
                if (code != 0 && code < 256) {
                    // A key may stand in several rows, so its flags accumulate.
                    keymap.modifierFlags_[code] |= kRowFlags[static_cast<std::size_t>(row)];
                }
            }
        }
        XFreeModifiermap(modifiers);
    }
    return keymap;
}

KeyCode X11Keymap::virtualKey(unsigned xKeycode) const {
    return xKeycode < virtualKeys_.size()
               ? virtualKeys_[xKeycode]
               : static_cast<KeyCode>(keycodes::firstUnnamed + (xKeycode & 0xFF));
}

std::optional<unsigned> X11Keymap::xKeycode(KeyCode virtualKey) const {
    // X key codes start at 8. When several keys share a virtual key, the lowest code wins.
    for (unsigned code = 8; code < virtualKeys_.size(); ++code) {
        if (virtualKeys_[code] == virtualKey) {
            return code;
        }
    }
    return std::nullopt;
}

bool X11Keymap::isModifier(unsigned xKeycode) const {
    return xKeycode < virtualKeys_.size() &&
           (isModifierKey(virtualKeys_[xKeycode]) || modifierFlags_[xKeycode] != 0);
}

EventFlags X11Keymap::flags(const std::bitset<256>& down) const {
    EventFlags result = 0;
    for (unsigned code = 8; code < down.size(); ++code) {
        if (down[code]) {
            // Joins what the mapping says a key does with which physical key it is, so left and
            // right keys stay distinguishable.
            result |= modifierFlags_[code] | positionFlags(virtualKeys_[code]);
        }
    }
    return result;
}

std::bitset<256> keysDown(Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    std::bitset<256> down;
    for (unsigned code = 0; code < down.size(); ++code) {
        // The server packs 256 keys into 32 bytes, lowest bit first: key code 38 is bit 6 of byte
        // 4.
        down.set(code, (keys[code / 8] & (1 << (code % 8))) != 0);
    }
    return down;
}

}  // namespace platform::events::x11

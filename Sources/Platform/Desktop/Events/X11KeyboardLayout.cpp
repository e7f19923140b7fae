/*
 * Turns a key and its modifiers into the text they type, using a snapshot of the XKB map. read()
 * fetches the map and the active group once, and translate() then goes from virtual key to X key
 * code, from there to a keysym, to a scalar value and to UTF-16. A step without a result ends the
 * translation with none. A snapshot does not follow later layout changes, so a new one has to be
 * read for them.
 */
#include "Platform/Desktop/Events/X11KeyboardLayout.h"

#include <X11/XKBlib.h>

#include "Platform/Desktop/Events/X11KeyNames.h"

namespace platform::events::x11 {

struct X11KeyboardLayout::Map {
    XkbDescPtr xkb = nullptr;
    // Owns the XKB description, so the early return in read() frees it as well.
    ~Map() {
        if (xkb != nullptr) {
            XkbFreeKeyboard(xkb, 0, True);
        }
    }
};

std::shared_ptr<const X11KeyboardLayout> X11KeyboardLayout::read(Display* display,
                                                                 const X11Keymap& keymap) {
    auto map = std::make_unique<Map>();
    map->xkb = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (map->xkb == nullptr || map->xkb->map == nullptr) {
        return nullptr;
    }
    XkbStateRec state{};
    unsigned group = 0;
    // If the state cannot be read, the layout falls back to group 0, the first one.
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
        group = state.group;
    }
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<const X11KeyboardLayout>(
        new X11KeyboardLayout(std::move(map), keymap, group));
}

X11KeyboardLayout::X11KeyboardLayout(std::unique_ptr<Map> map, X11Keymap keymap, unsigned group)
    : map_(std::move(map)), keymap_(std::move(keymap)), group_(group) {}

X11KeyboardLayout::~X11KeyboardLayout() = default;

std::optional<std::u16string> X11KeyboardLayout::translate(KeyCode key,
                                                           std::uint32_t modifierState) const {
    const auto code = keymap_.xKeycode(key);
    if (!code) {
        return std::nullopt;
    }
    unsigned modifiers = 0;
    if ((modifierState & layoutmodifiers::command) != 0) {
        modifiers |= ControlMask;
    }
    if ((modifierState & layoutmodifiers::shift) != 0) {
        modifiers |= ShiftMask;
    }
    if ((modifierState & layoutmodifiers::alphaLock) != 0) {
        modifiers |= LockMask;
    }
    // Option selects the third level through Mod5, where X11Keymap also expects AltGr, and not
    // through Mod1 (Alt).
    if ((modifierState & layoutmodifiers::option) != 0) {
        modifiers |= Mod5Mask;
    }
    if ((modifierState & layoutmodifiers::control) != 0) {
        modifiers |= Mod4Mask;
    }
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    // XKB expects the group inside the state word, in bits 13 and 14 above the modifier bits:
    // group 1 with Shift is 0x2001.
    if (!XkbTranslateKeyCode(map_->xkb, static_cast<::KeyCode>(*code),
                             XkbBuildCoreState(modifiers, group_), &consumed, &keysym) ||
        keysym == NoSymbol) {
        return std::nullopt;
    }
    const auto scalar = unicodeForKeysym(keysym);
    if (!scalar) {
        return std::nullopt;
    }
    std::u16string text;
    if (*scalar < 0x10000) {
        text.push_back(static_cast<char16_t>(*scalar));
    } else {
        // Above U+FFFF the text is a surrogate pair. For U+1F600 the offset is 0xF600, whose upper
        // bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
        const char32_t offset = *scalar - 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
    return text;
}

}  // namespace platform::events::x11

/*
 * Answers two questions without contacting the X server: which virtual key sits at a named
 * keyboard position, and which character a keysym types. The first is a binary search in a
 * constant table sorted by name, the second plain arithmetic on the keysym's number.
 * X11Keymap::read() asks the first for each key code, and X11KeyboardLayout::translate() the
 * second for the keysym XKB gives it. Neither keeps any state, and both answer none for input they
 * do not cover.
 */
#include "Platform/Desktop/Events/X11KeyNames.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Platform/Desktop/Events/KeyCodes.h"

namespace platform::events {

namespace {

using namespace keycodes;

// Each XKB key name (a position on the keyboard) and the virtual code of that position. The
// modifier keys go by their roles (KeyCodes.h): Control is Command, Super is Control, and the
// Menu key stands for Fn.
constexpr std::array<std::pair<std::string_view, KeyCode>, 117> kNames = {{
    {"AB01", ansiZ},
    {"AB02", ansiX},
    {"AB03", ansiC},
    {"AB04", ansiV},
    {"AB05", ansiB},
    {"AB06", ansiN},
    {"AB07", ansiM},
    {"AB08", ansiComma},
    {"AB09", ansiPeriod},
    {"AB10", ansiSlash},
    {"AC01", ansiA},
    {"AC02", ansiS},
    {"AC03", ansiD},
    {"AC04", ansiF},
    {"AC05", ansiG},
    {"AC06", ansiH},
    {"AC07", ansiJ},
    {"AC08", ansiK},
    {"AC09", ansiL},
    {"AC10", ansiSemicolon},
    {"AC11", ansiQuote},
    {"AC12", ansiBackslash},
    {"AD01", ansiQ},
    {"AD02", ansiW},
    {"AD03", ansiE},
    {"AD04", ansiR},
    {"AD05", ansiT},
    {"AD06", ansiY},
    {"AD07", ansiU},
    {"AD08", ansiI},
    {"AD09", ansiO},
    {"AD10", ansiP},
    {"AD11", ansiLeftBracket},
    {"AD12", ansiRightBracket},
    {"AE01", ansi1},
    {"AE02", ansi2},
    {"AE03", ansi3},
    {"AE04", ansi4},
    {"AE05", ansi5},
    {"AE06", ansi6},
    {"AE07", ansi7},
    {"AE08", ansi8},
    {"AE09", ansi9},
    {"AE10", ansi0},
    {"AE11", ansiMinus},
    {"AE12", ansiEqual},
    {"BKSL", ansiBackslash},
    {"BKSP", deleteKey},
    {"CAPS", capsLock},
    {"COMP", function},
    {"DELE", forwardDelete},
    {"DOWN", downArrow},
    {"END", end},
    {"ESC", escape},
    {"FK01", f1},
    {"FK02", f2},
    {"FK03", f3},
    {"FK04", f4},
    {"FK05", f5},
    {"FK06", f6},
    {"FK07", f7},
    {"FK08", f8},
    {"FK09", f9},
    {"FK10", f10},
    {"FK11", f11},
    {"FK12", f12},
    {"FK13", f13},
    {"FK14", f14},
    {"FK15", f15},
    {"FK16", f16},
    {"FK17", f17},
    {"FK18", f18},
    {"FK19", f19},
    {"FK20", f20},
    {"HELP", help},
    {"HOME", home},
    {"INS", help},
    {"KP0", keypad0},
    {"KP1", keypad1},
    {"KP2", keypad2},
    {"KP3", keypad3},
    {"KP4", keypad4},
    {"KP5", keypad5},
    {"KP6", keypad6},
    {"KP7", keypad7},
    {"KP8", keypad8},
    {"KP9", keypad9},
    {"KPAD", keypadPlus},
    {"KPDL", keypadDecimal},
    {"KPDV", keypadDivide},
    {"KPEN", keypadEnter},
    {"KPEQ", keypadEquals},
    {"KPMU", keypadMultiply},
    {"KPSU", keypadMinus},
    {"LALT", option},
    {"LCTL", command},
    {"LEFT", leftArrow},
    {"LFSH", shift},
    {"LSGT", isoSection},
    {"LWIN", control},
    {"MENU", function},
    {"MUTE", mute},
    {"NMLK", keypadClear},
    {"PGDN", pageDown},
    {"PGUP", pageUp},
    {"RALT", rightOption},
    {"RCTL", rightCommand},
    {"RGHT", rightArrow},
    {"RTRN", returnKey},
    {"RTSH", rightShift},
    {"RWIN", rightControl},
    {"SPCE", space},
    {"TAB", tab},
    {"TLDE", ansiGrave},
    {"UP", upArrow},
    {"VOL+", volumeUp},
    {"VOL-", volumeDown},
}};

}  // namespace

std::optional<KeyCode> virtualKeyCodeForXkbName(std::string_view name) {
    // The search below needs the rows in byte order of their names, and a row out of place stops
    // the build here. Byte order puts digits before letters and '+' (0x2B) before '-' (0x2D), so
    // "KP9" precedes "KPAD" and "VOL+" precedes "VOL-".
    static_assert(
        std::is_sorted(kNames.begin(), kNames.end(),
                       [](const auto& lhs, const auto& rhs) { return lhs.first < rhs.first; }));
    // Finds the first row whose name is not less than the wanted one, which is a match only if the
    // names are equal.
    const auto found = std::lower_bound(
        kNames.begin(), kNames.end(), name,
        [](const auto& entry, std::string_view wanted) { return entry.first < wanted; });
    // "AB11" lands on the row of "AC01" and an empty name on "AB01", so the name must be compared
    // again; a name after "VOL-" lands on the end, which must not be dereferenced.
    if (found == kNames.end() || found->first != name) {
        return std::nullopt;
    }
    // Different names may give the same code ("BKSL" and "AC12", "COMP" and "MENU", "HELP" and
    // "INS"), so the way back from a code to a key is not unique; X11Keymap::xKeycode() settles
    // it.
    return found->second;
}

std::optional<char32_t> unicodeForKeysym(unsigned long keysym) {
    // Latin-1 keysyms are their code points.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return static_cast<char32_t>(keysym);
    }
    // Keysyms 0x01000000 plus a code point name that character directly.
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) {
        // The euro sign's 0x010020AC becomes U+20AC; the upper bound of the range, 0x0110FFFF,
        // becomes U+10FFFF, the last code point.
        const auto scalar = static_cast<char32_t>(keysym - 0x01000000);
        // Surrogates are not scalar values. Let through, one would end up as an unpaired UTF-16
        // unit in the text translate() builds.
        if (scalar >= 0xD800 && scalar <= 0xDFFF) {
            return std::nullopt;
        }
        return scalar;
    }
    return std::nullopt;
}

}  // namespace platform::events

/*
 * Chooses the paste shortcut for an application by looking its window class up in a fixed table of
 * terminals. The class is lower-cased before the comparison, so a new table entry must be written
 * in lower case or it will never match. The result also tells the caller, through
 * pastesFromSelection, whether the primary selection needs the text as well.
 */
#include "Talvoro/PasteKeys.h"

#include <array>
#include <utility>

#include "Platform/Text/CaseMapping.h"

namespace talvoro {

namespace {

// The window classes of the common terminal emulators, lower-cased, with their paste keys.
constexpr std::array<std::pair<std::string_view, PasteKeys>, 12> kTerminals = {{
    {"gnome-terminal", PasteKeys::commandShiftV},
    {"gnome-terminal-server", PasteKeys::commandShiftV},
    {"konsole", PasteKeys::commandShiftV},
    {"xfce4-terminal", PasteKeys::commandShiftV},
    {"lxterminal", PasteKeys::commandShiftV},
    {"tilix", PasteKeys::commandShiftV},
    {"terminator", PasteKeys::commandShiftV},
    {"alacritty", PasteKeys::commandShiftV},
    {"kitty", PasteKeys::commandShiftV},
    {"org.wezfurlong.wezterm", PasteKeys::commandShiftV},
    {"xterm", PasteKeys::shiftInsert},
    {"uxterm", PasteKeys::shiftInsert},
}};

}  // namespace

std::string_view toString(PasteKeys keys) {
    switch (keys) {
        case PasteKeys::commandV:
            return "commandV";
        case PasteKeys::commandShiftV:
            return "commandShiftV";
        case PasteKeys::shiftInsert:
            return "shiftInsert";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

bool pastesFromSelection(PasteKeys keys) {
    return keys == PasteKeys::shiftInsert;
}

PasteKeys pasteKeys(const std::optional<std::string>& windowClass) {
    if (!windowClass) {
        return PasteKeys::commandV;
    }
    const std::string wanted = platform::text::lowercasedASCII(*windowClass);
    for (const auto& [name, keys] : kTerminals) {
        // The whole name must match: "XTerm" finds "xterm", but "xterm-dev" falls through to
        // Command-V.
        if (name == wanted) {
            return keys;
        }
    }
    return PasteKeys::commandV;
}

}  // namespace talvoro

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvoro {

// The keys that paste in an application. Most take Command-V (Control-V on Linux). In a
// terminal emulator Control-V belongs to the program running inside it, so terminals paste on
// Control-Shift-V, and XTerm on Shift-Insert, with which it pastes the primary selection (the
// clipboard only when its selectToClipboard resource is on).
enum class PasteKeys { commandV, commandShiftV, shiftInsert };

std::string_view toString(PasteKeys keys);

// Whether the keys may paste the primary selection rather than the clipboard.
bool pastesFromSelection(PasteKeys keys);

// The paste keys of the application with that window class (X11's WM_CLASS class name, any
// letter case): those of the common terminal emulators it knows, Command-V for anything else
// and for none.
PasteKeys pasteKeys(const std::optional<std::string>& windowClass);

}  // namespace talvoro

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Talvoro/Hotkey.h"
#include "Talvoro/PageController.h"

namespace talvoro {

// The two status lines that head the menu and the Setup page: pure functions of the
// controller's state, so they follow it without keeping any of their own.
struct StatusText {
    // The first rule that applies: the phase, then the permissions (microphone before
    // Accessibility), then the model's progress, then the key monitor, then ready.
    static std::string headline(const ControllerStatus& status, Hotkey hotkey);
    // A failed load's message, a model switch under way, or the last latency while idle.
    static std::optional<std::string> detail(const ControllerStatus& status);

    // A download's fraction as a whole percentage, truncated toward zero ("45" of 0.457).
    static long long percent(double fraction);
    // The key as the user presses it: "Right Alt", or "the Menu key" (which stands for Fn on a
    // PC keyboard).
    static std::string_view keyName(Hotkey hotkey);
};

// The menu-bar item's symbol: unlike the headline, the model's trouble comes before the
// permissions, since the icon has room for one sign only and a missing model blocks
// everything.
struct MenuBarIcon {
    static std::string_view symbol(const ControllerStatus& status);
};

}  // namespace talvoro

#pragma once

#include <array>
#include <string_view>

#include "Talvoro/WindowFrame.h"

namespace talvoro {

// The facts of the main window that do not depend on the toolkit drawing it: its title, the
// name its frame is kept under, its sizes and its five pages in order.
struct MainWindowLayout {
    static constexpr std::string_view kTitle = "Talvoro";
    // The user-defaults key of the window's frame, so a resized window keeps its size.
    static constexpr std::string_view kFrameName = "TalvoroMainWindow";
    static constexpr WindowFrame kDefaultSize{0, 0, 640, 560};
    // Below this the pages' rows and buttons no longer fit.
    static constexpr WindowFrame kMinimumSize{0, 0, 560, 460};
    // The pages' area, inside a margin of kPadding on every edge.
    static constexpr int kPadding = 16;
    static constexpr WindowFrame kMinimumContentSize{0, 0, 560, 440};

    enum class Page { setup, dictionary, history, settings, about };

    struct Tab {
        Page page;
        std::string_view title;
        // The name of the symbol drawn beside the title.
        std::string_view symbol;
    };

    // In the order they appear; the first one shows when the window is made.
    static constexpr std::array<Tab, 5> kTabs = {{
        {Page::setup, "Setup", "checklist"},
        {Page::dictionary, "Dictionary", "character.book.closed"},
        {Page::history, "History", "clock"},
        {Page::settings, "Settings", "gearshape"},
        {Page::about, "About", "info.circle"},
    }};
};

}  // namespace talvoro

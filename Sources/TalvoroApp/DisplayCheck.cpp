/*
 * Opens the display that DISPLAY names, all within the constructor, which ends either with an open
 * connection or with a problem text and no connection.
 */
#include "TalvoroApp/DisplayCheck.h"

#include "Platform/Desktop/Events/X11Display.h"
#include "Platform/System/Environment.h"

namespace talvoro::app {

struct GraphicalSessionCheck::Connection {
    platform::events::x11::DisplayHandle display;
};

GraphicalSessionCheck::GraphicalSessionCheck() {
    const auto display = platform::system::environmentValue("DISPLAY");
    // An empty DISPLAY counts as unset.
    if (!display || display->empty()) {
        problem_ =
            "Talvoro needs an X11 graphical session, and DISPLAY is not set.\n"
            "Start it from a desktop session (under Wayland, one with Xwayland), or set DISPLAY "
            "to a running X server.\n";
        return;
    }
    auto handle = platform::events::x11::openDisplay(*display);
    if (!handle) {
        problem_ =
            "Talvoro needs an X11 graphical session, and the X server of DISPLAY=" + *display +
            " does not answer.\n"
            "Start it from a desktop session, or set DISPLAY to a running X server.\n";
        return;
    }
    connection_ = std::make_unique<Connection>(Connection{std::move(handle)});
}

// Defaulted here, where Connection is complete, as unique_ptr needs to delete it.
GraphicalSessionCheck::~GraphicalSessionCheck() = default;

void GraphicalSessionCheck::release() {
    // Does nothing when the check failed or the connection was already released.
    connection_.reset();
}

}  // namespace talvoro::app

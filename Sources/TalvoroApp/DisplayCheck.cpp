#include "TalvoroApp/DisplayCheck.h"

#include "Platform/Desktop/Events/X11Display.h"
#include "Platform/System/Environment.h"

namespace talvoro::app {

std::optional<std::string> graphicalSessionProblem() {
    const auto display = platform::system::environmentValue("DISPLAY");
    if (!display || display->empty()) {
        return std::string(
            "Talvoro needs an X11 graphical session, and DISPLAY is not set.\n"
            "Start it from a desktop session (under Wayland, one with Xwayland), or set DISPLAY "
            "to a running X server.\n");
    }
    if (!platform::events::x11::openDisplay(*display)) {
        return "Talvoro needs an X11 graphical session, and the X server of DISPLAY=" + *display +
               " does not answer.\n"
               "Start it from a desktop session, or set DISPLAY to a running X server.\n";
    }
    return std::nullopt;
}

}  // namespace talvoro::app

/*
 * Binds the two session interfaces to their implementations, AT-SPI for accessibility and X11 for
 * the workspace, each for the display the caller names.
 */
#include "TalvoroApp/SessionAccessibility.h"

#include <utility>

#include "Platform/Desktop/Accessibility/AtspiAccessibility.h"
#include "Platform/Desktop/Workspace/X11Workspace.h"

namespace talvoro::app {

std::unique_ptr<platform::accessibility::Accessibility> makeSessionAccessibility(
    const std::string& display, std::shared_ptr<platform::time::Clock> clock) {
    return std::make_unique<platform::accessibility::AtspiAccessibility>(display, std::move(clock));
}

// The result of open() is passed on unchanged, so callers must check for null.
std::unique_ptr<platform::workspace::Workspace> makeSessionWorkspace(const std::string& display) {
    return platform::workspace::X11Workspace::open(display);
}

}  // namespace talvoro::app

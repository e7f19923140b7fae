#pragma once

#include <memory>
#include <string>

#include "Platform/Desktop/Accessibility/Accessibility.h"
#include "Platform/Desktop/Workspace/Workspace.h"
#include "Platform/Time/Clock.h"

namespace talvoro::app {

// The session's accessibility service (AT-SPI) and workspace for the X display named `display`
// (as in DISPLAY). The workspace is none when the display cannot be reached; the service then
// trusts nothing and no element answers.
std::unique_ptr<platform::accessibility::Accessibility> makeSessionAccessibility(
    const std::string& display, std::shared_ptr<platform::time::Clock> clock);
std::unique_ptr<platform::workspace::Workspace> makeSessionWorkspace(const std::string& display);

}  // namespace talvoro::app

#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Desktop/Workspace/Workspace.h"

namespace platform::workspace {

// The workspace of an X11 session. The front application is the one whose window the window
// manager names active (_NET_ACTIVE_WINDOW), else the one whose window has the input focus;
// its process comes from _NET_WM_PID on that window or the nearest ancestor that has it, its
// identifier and name from the window class (WM_CLASS). Requests go over a connection of its
// own, one at a time; a window that vanishes meanwhile is no answer, never an error.
class X11Workspace final : public Workspace {
  public:
    // Connects to the display; none when it cannot be reached.
    static std::unique_ptr<X11Workspace> open(const std::string& display);
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() override;

  private:
    struct Connection;
    explicit X11Workspace(std::unique_ptr<Connection> connection);

    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace platform::workspace

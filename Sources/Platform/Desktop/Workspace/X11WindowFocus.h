#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Desktop/Workspace/WindowFocus.h"

namespace platform::workspace {

// The keyboard focus of an X11 session, followed on a connection and a thread of its own.
//
// The focus is the server's input focus, or the window the window manager names active
// (_NET_ACTIVE_WINDOW) while the input focus names no window; its window is the application's
// window around it (see SessionWindow), whose process comes from _NET_WM_PID. The thread hears
// every change: the window holding the focus is watched for losing it, the root window for the
// window manager's choice and for the focus going to no window.
//
// A window is activated through the window manager when one runs that takes _NET_ACTIVE_WINDOW
// requests (sent as from a pager, since the user asked for it); with none, the focus is set on
// the window inside it that held the keyboard last, as the user left it.
class X11WindowFocus final : public WindowFocus {
  public:
    // Connects to the display and starts following the focus; none when the display cannot be
    // reached.
    static std::unique_ptr<X11WindowFocus> open(const std::string& display);
    // Stops the thread; no news is handed out after it has returned.
    ~X11WindowFocus() override;
    X11WindowFocus(const X11WindowFocus&) = delete;
    X11WindowFocus& operator=(const X11WindowFocus&) = delete;

    std::optional<SessionWindow> focusedWindow() override;
    bool activate(const SessionWindow& window) override;
    concurrency::Subscription observe(concurrency::MainQueue& queue, Handler handler) override;

  private:
    struct Follower;
    explicit X11WindowFocus(std::unique_ptr<Follower> follower);

    std::unique_ptr<Follower> follower_;
};

}  // namespace platform::workspace

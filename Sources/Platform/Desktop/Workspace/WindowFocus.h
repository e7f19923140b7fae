#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"

namespace platform::workspace {

// An application's window in the session: the one the user focuses and the window manager
// activates, also while the keyboard sits on a window inside it.
struct SessionWindow {
    // The desktop's own number for the window.
    std::uint64_t id = 0;
    // The process it belongs to; 0 when the window does not tell.
    std::int32_t processID = 0;

    friend bool operator==(const SessionWindow&, const SessionWindow&) = default;
};

// The keyboard focus among the session's windows: which window holds it, handing it to another
// window, and news of every change.
//
// Calls may come from any thread.
class WindowFocus {
  public:
    // Hears the window that holds the keyboard after a change; none when no window holds it.
    using Handler = std::function<void(std::optional<SessionWindow>)>;

    virtual ~WindowFocus() = default;

    // The window that holds the keyboard now; none when no application's window holds it.
    virtual std::optional<SessionWindow> focusedWindow() = 0;

    // Asks for `window` to take the keyboard, as the user's click on it would: of the window
    // manager where one runs, else of the display itself. Answers whether the request was made,
    // not whether it took (the observers hear that); false for a window that is gone.
    virtual bool activate(const SessionWindow& window) = 0;

    // From now on every change of the window holding the keyboard runs `handler` on `queue`, in
    // order, until the subscription is cancelled or dropped. Cancelled on the queue's thread, no
    // call follows, not even for a change already handed to the queue; once the cancellation
    // has returned, nothing more is handed to `queue`, which must live until then.
    virtual concurrency::Subscription observe(concurrency::MainQueue& queue, Handler handler) = 0;
};

}  // namespace platform::workspace

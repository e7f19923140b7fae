#pragma once

#include <functional>
#include <string_view>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"

namespace platform::workspace {

// What the session tells its applications about the machine and the user's presence.
enum class WorkspaceNotice {
    // The machine is about to sleep.
    willSleep,
    // The machine woke from sleep.
    didWake,
    // The user's login session stopped being the active one (another user's session took the
    // screen).
    sessionDidResignActive,
    // The user's login session is the active one again.
    sessionDidBecomeActive,
    // The screen was locked.
    screenIsLocked,
    // The screen was unlocked.
    screenIsUnlocked,
};

std::string_view toString(WorkspaceNotice notice);

// The session's notices about sleep, the login session and the screen lock.
//
// Calls may come from any thread.
class WorkspaceNotices {
  public:
    using Handler = std::function<void(WorkspaceNotice)>;

    virtual ~WorkspaceNotices() = default;

    // From now on, every notice the session posts runs `handler` on `queue`, in the order
    // posted, until the subscription is cancelled or dropped. Cancelled on the queue's thread,
    // no call follows, not even for a notice already handed to the queue; once the
    // cancellation has returned, nothing more is handed to `queue`, which must live until then.
    virtual concurrency::Subscription observe(concurrency::MainQueue& queue, Handler handler) = 0;
};

}  // namespace platform::workspace

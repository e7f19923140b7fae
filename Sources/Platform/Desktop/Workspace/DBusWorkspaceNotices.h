#pragma once

#include <memory>
#include <utility>

#include "Platform/Desktop/Workspace/WorkspaceNotices.h"
#include "Platform/Log/UnifiedLog.h"

namespace platform::workspace {

// The session's notices as the desktop sends them over D-Bus (through GDBus), on a thread of
// its own, "Talvoro workspace":
// - sleep and wake: logind's PrepareForSleep signal on the system bus (true before the
//   machine sleeps, false once it has woken);
// - the login session: the Active property of this process's logind session, whose changes
//   logind announces on the system bus;
// - the screen lock: the ActiveChanged signal of the screen saver on the session bus, under
//   the freedesktop name "org.freedesktop.ScreenSaver" or GNOME's "org.gnome.ScreenSaver"
//   (true when the screen locks, false when it is unlocked).
// Only logind itself is believed on the system bus, which every user's programs share; on
// the session bus, which is the user's own, the screen saver may be any program.
//
// The session and the lock are posted when they change, so a lock that two screen-saver
// interfaces both announce is posted once; every sleep and every wake is posted.
class DBusWorkspaceNotices final : public WorkspaceNotices {
  public:
    // Connects to both buses, subscribes, and returns once the buses have taken the
    // subscriptions, so that a signal sent after it returns is heard. A bus that cannot be
    // reached, and a process that is in no login session, are logged: those notices never
    // come. Never throws for what the buses do.
    explicit DBusWorkspaceNotices(log::Logger log = log::Logger("platform.desktop", "workspace"));
    ~DBusWorkspaceNotices() override;
    DBusWorkspaceNotices(const DBusWorkspaceNotices&) = delete;
    DBusWorkspaceNotices& operator=(const DBusWorkspaceNotices&) = delete;

    concurrency::Subscription observe(concurrency::MainQueue& queue, Handler handler) override;

    // What is watched: sleep and wake (the system bus is reached), the login session (it was
    // found), the screen lock (the session bus is reached).
    bool watchesSleep() const;
    bool watchesLoginSession() const;
    bool watchesScreenLock() const;

  private:
    struct Core;
    std::unique_ptr<Core> core_;
};

}  // namespace platform::workspace

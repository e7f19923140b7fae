#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TemporaryDirectory.h"

namespace testsupport {

// A D-Bus message bus of the test's own, as dbus-run-session gives a program: a dbus-daemon
// with the session bus's rules, listening in a temporary folder. While it runs, this process's
// environment names it as the session bus (DBUS_SESSION_BUS_ADDRESS) or, for code that talks
// to system services, as the system bus (DBUS_SYSTEM_BUS_ADDRESS); stopping it restores what
// was there. Set up before the code under test starts threads.
class PrivateBus {
  public:
    enum class Role { session, system };

    explicit PrivateBus(Role role = Role::session);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon; false with failure() set when it cannot.
    bool start();
    void stop();
    bool isRunning() const { return daemon_.has_value(); }
    const std::string& failure() const { return failure_; }
    // The address clients connect to.
    const std::string& address() const { return address_; }

    // Sends a signal on the bus with dbus-send, from a connection of its own, and waits until
    // the tool has sent it: `member` is "interface.Member", each argument dbus-send's
    // "type:value". True when the tool succeeded.
    bool sendSignal(const std::string& path, const std::string& member,
                    const std::vector<std::string>& arguments) const;

  private:
    Role role_;
    TemporaryDirectory folder_;
    std::optional<pid_t> daemon_;
    std::string address_;
    std::string failure_;
    std::optional<std::string> previousAddress_;
};

}  // namespace testsupport

/*
 * Runs a dbus-daemon as a child process and points one environment variable of this process at it.
 * start() reads the daemon's address from a pipe, and only when a full line has come does it keep
 * the process id and change the environment. stop(), which the destructor also calls, ends the
 * daemon and then puts the earlier value back. sendSignal() uses the address from start(), so it
 * needs a running bus.
 */
#include "TestSupport/PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/System/Environment.h"
#include "TestSupport/ChildProcess.h"

extern char** environ;

namespace testsupport {

namespace {

constexpr int kStartLimitMilliseconds = 30'000;

// The command with its standard output into `outputFd` (or thrown away for -1) and its errors
// thrown away.
std::optional<pid_t> spawn(const std::vector<std::string>& command, int outputFd) {
    ChildOutput output;
    output.descriptor = outputFd;
    return spawnChild(command, output);
}

const char* variableOf(PrivateBus::Role role) {
    return role == PrivateBus::Role::session ? "DBUS_SESSION_BUS_ADDRESS"
                                             : "DBUS_SYSTEM_BUS_ADDRESS";
}

}  // namespace

PrivateBus::PrivateBus(Role role) : role_(role) {}

PrivateBus::~PrivateBus() {
    stop();
}

bool PrivateBus::start() {
    if (daemon_) {
        return true;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "cannot make a pipe for the bus's address";
        return false;
    }
    const std::string listen = "unix:path=" + (folder_ / "bus").string();
    const auto child = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                              "--address=" + listen, "--print-address=1"},
                             fds[1]);
    // With the parent's write end closed, read() reports the end of the pipe if the daemon exits
    // early, instead of leaving poll() to wait out the limit.
    close(fds[1]);
    if (!child) {
        close(fds[0]);
        failure_ = "dbus-daemon cannot be started (is the dbus package installed?)";
        return false;
    }
    // The daemon prints its address once it accepts connections.
    std::string printed;
    pollfd readable{fds[0], POLLIN, 0};
    // The address may come in several pieces, so reading goes on until a newline. The limit
    // applies to each wait, not to the whole loop.
    while (printed.find('\n') == std::string::npos &&
           poll(&readable, 1, kStartLimitMilliseconds) > 0) {
        char buffer[256];
        const auto got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    const auto end = printed.find('\n');
    // No newline, or an empty first line, counts as failure. The child is ended and reaped here
    // because daemon_ is not yet set, so stop() would not do it.
    if (end == std::string::npos || end == 0) {
        kill(*child, SIGTERM);
        waitForChild(*child);
        failure_ = "dbus-daemon started but never printed its address";
        return false;
    }
    daemon_ = *child;
    address_ = printed.substr(0, end);
    // The old value must be read before the next line overwrites it, since stop() restores it.
    previousAddress_ = platform::system::environmentValue(variableOf(role_));
    platform::system::setEnvironmentValue(variableOf(role_), address_);
    return true;
}

void PrivateBus::stop() {
    if (!daemon_) {
        return;
    }
    kill(*daemon_, SIGTERM);
    waitForChild(*daemon_);
    daemon_.reset();
    platform::system::setEnvironmentValue(variableOf(role_), previousAddress_);
}

bool PrivateBus::sendSignal(const std::string& path, const std::string& member,
                            const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"dbus-send", "--bus=" + address_, "--type=signal", path,
                                     member};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto child = spawn(command, -1);
    // False both when the tool cannot be started and when it exits with an error.
    return child && waitForChild(*child) == 0;
}

}  // namespace testsupport

/*
 * Runs PulseAudio's command-line programs as child processes around one temporary folder. The
 * constructor points the environment at that folder, so the daemon and the tools started later
 * meet there. start() launches the daemon, takes its pid from the pid file and sets the default
 * source; run() and startPlaying() then work against it. The player's pid is kept until
 * finishPlaying() or the destructor has waited for it, and stop() ends the daemon.
 */
#include "TestSupport/SoundServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "TestSupport/ChildProcess.h"

namespace testsupport {

namespace {

constexpr int kExitWaitMilliseconds = 30'000;

// The command with its output and errors in the file.
std::optional<pid_t> spawn(const std::vector<std::string>& command,
                           const std::filesystem::path& output) {
    ChildOutput into;
    into.file = output;
    into.errorsWithOutput = true;
    return spawnChild(command, into);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Waits, without polling, until a process that is not our child has exited.
bool waitForExit(pid_t process) {
    // The daemon has detached itself, so waitpid() does not work on it. A pidfd turns readable
    // when its process exits, which lets poll() sleep until then; ESRCH means the process is
    // already gone.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, process, 0));
    if (handle < 0) {
        return errno == ESRCH;
    }
    pollfd entry{handle, POLLIN, 0};
    const int ready = poll(&entry, 1, kExitWaitMilliseconds);
    close(handle);
    return ready == 1;
}

}  // namespace

SoundServer::SoundServer() {
    // Child processes inherit these, so they are set before anything is spawned.
    setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    setenv("HOME", folder_.path().c_str(), 1);
    unsetenv("PULSE_SERVER");
}

SoundServer::~SoundServer() {
    // The player goes first, while its daemon is still up, and is waited for so that no zombie
    // stays behind.
    if (player_) {
        kill(*player_, SIGTERM);
        waitForChild(*player_);
    }
    stop();
}

bool SoundServer::start() {
    const auto log = folder_ / "daemon.log";
    const auto child = spawn({"pulseaudio", "-n", "--daemonize=yes", "--exit-idle-time=-1",
                              "--use-pid-file=yes", "-L", "module-native-protocol-unix", "-L",
                              "module-null-sink sink_name=testsink rate=48000 channels=2"},
                             log);
    if (!child) {
        failure_ = "the pulseaudio program cannot be started (is it installed?)";
        return false;
    }
    // Daemonizing returns once the daemon is up and serving.
    if (waitForChild(*child) != 0) {
        failure_ = "pulseaudio did not start: " + readFile(log);
        return false;
    }
    // The child waited for above was only the launcher. A missing pid file reads as an empty
    // string and leaves daemon_ unset, so stop() then has only pactl to end the daemon.
    const std::string pid = readFile(folder_ / "pulse" / "pid");
    if (!pid.empty()) {
        daemon_ = static_cast<pid_t>(std::atol(pid.c_str()));
    }
    // Set before pactl runs, because stop() returns at once when this is false and would leave the
    // daemon alive on the failure path.
    running_ = true;
    if (run({"pactl", "set-default-source", "testsink.monitor"}) != 0) {
        failure_ = "pactl cannot make the sink's monitor the default source";
        stop();
        return false;
    }
    return true;
}

void SoundServer::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    // The signal is the fallback for when pactl cannot deliver the request.
    if (run({"pactl", "exit"}) != 0 && daemon_) {
        kill(*daemon_, SIGTERM);
    }
    if (daemon_) {
        waitForExit(*daemon_);
        daemon_.reset();
    }
}

int SoundServer::run(const std::vector<std::string>& command, std::string* output) const {
    const auto file = folder_ / "tool.out";
    const auto child = spawn(command, file);
    if (!child) {
        return -1;
    }
    const int status = waitForChild(*child);
    if (output != nullptr) {
        *output = readFile(file);
    }
    return status;
}

bool SoundServer::startPlaying(const std::filesystem::path& file) {
    player_ = spawn({"paplay", "--device=testsink", file.string()}, folder_ / "player.out");
    return player_.has_value();
}

bool SoundServer::finishPlaying() {
    if (!player_) {
        return false;
    }
    const int status = waitForChild(*player_);
    // Forgotten once reaped: the system may reuse the pid, and the destructor would signal a
    // stranger.
    player_.reset();
    return status == 0;
}

}  // namespace testsupport

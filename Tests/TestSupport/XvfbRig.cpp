#include "TestSupport/XvfbRig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

pid_t spawn(const std::vector<std::string>& command, int displayFd) {
    std::vector<char*> arguments;
    for (const auto& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (displayFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
    }
    pid_t pid = -1;
    const int failed =
        posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

}  // namespace

XvfbRig::XvfbRig() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        reason_ = "cannot make a pipe for Xvfb's display number";
        return;
    }
    // The write end becomes Xvfb's descriptor 3, which must not be closed on exec: a copy
    // made by the spawn is not, unless it already is descriptor 3.
    if (fds[1] == 3) {
        fds[1] = fcntl(3, F_DUPFD_CLOEXEC, 4);
        close(3);
    }
    pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                 fds[1]);
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        reason_ = "Xvfb cannot be started (is the xvfb package installed?)";
        return;
    }
    // Xvfb writes the display number once it accepts connections; a safety limit keeps a
    // broken server from hanging the test.
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    while (poll(&readable, 1, 30000) > 0) {
        char buffer[16];
        const auto got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
        if (number.find('\n') != std::string::npos) {
            break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) {
        number.pop_back();
    }
    if (number.empty()) {
        reason_ = "Xvfb started but never named its display";
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    name_ = ":" + number;
}

XvfbRig::~XvfbRig() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool runProgram(const std::string& program, const std::string& arguments) {
    std::vector<std::string> command{program};
    std::istringstream words(arguments);
    for (std::string word; words >> word;) {
        command.push_back(word);
    }
    const pid_t pid = spawn(command, -1);
    if (pid < 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport

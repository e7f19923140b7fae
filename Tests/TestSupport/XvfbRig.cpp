#include "TestSupport/XvfbRig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "TestSupport/ChildProcess.h"

namespace testsupport {

namespace {

pid_t spawn(const std::vector<std::string>& command, int displayFd) {
    ChildOutput output;
    output.descriptor3 = displayFd;
    return spawnChild(command, output).value_or(-1);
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

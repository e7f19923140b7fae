/*
 * Starts a helper program through posix_spawnp and turns the way it ended into one number.
 * spawnChild lists the child's redirections as file actions, which run in the child in the order
 * they were added. The process id it returns goes to waitForChild, which reaps the child.
 */
#include "TestSupport/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace testsupport {

std::optional<pid_t> spawnChild(const std::vector<std::string>& command,
                                const ChildOutput& output) {
    std::vector<char*> arguments;
    for (const auto& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output.descriptor >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output.descriptor, STDOUT_FILENO);
    } else if (output.file) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.file->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (output.errorsWithOutput) {
        // Has to come after the standard output action: it copies whatever descriptor 1 is by
        // then, be it a descriptor, a file or /dev/null.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (output.descriptor3 >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output.descriptor3, 3);
    }
    pid_t child = 0;
    const int failed =
        posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return std::nullopt;
    }
    return child;
}

// A wait interrupted by a signal is tried again. A child killed by a signal gives -1, as does a
// failed wait.
int waitForChild(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport

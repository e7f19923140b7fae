#pragma once

// Starting the helper programs the test rigs run (servers, players, command-line tools) and
// waiting for them, with their standard input empty and their output where the rig wants it.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildOutput {
    // Standard output into this descriptor of ours, else into `file` (made anew), else
    // thrown away.
    int descriptor = -1;
    std::optional<std::filesystem::path> file;
    // Errors go where the output goes; otherwise they are thrown away.
    bool errorsWithOutput = false;
    // A descriptor of ours that the child gets as its descriptor 3 (not close-on-exec there).
    int descriptor3 = -1;
};

// Starts `command` (found on PATH) with our environment; its process id, or none when it
// cannot be started.
std::optional<pid_t> spawnChild(const std::vector<std::string>& command,
                                const ChildOutput& output = {});

// Waits for a child of ours to end: its exit status, or -1 when it did not exit normally.
int waitForChild(pid_t child);

}  // namespace testsupport

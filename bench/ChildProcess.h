#pragma once

// Whole-process measurements, for benchmarks that hold one of our programs against another
// tool: both sides pay their process start and exit alike.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "Platform/System/ProcessMemory.h"

namespace bench {

struct ChildRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    // The kernel's share of cpuSeconds.
    double systemSeconds = 0;
    double peakMegabytes = 0;
    // What this process held when it started the child, which the child's peak cannot go
    // below (see runChild).
    double peakFloorMegabytes = 0;
    // Minor and major page faults.
    double pageFaults = 0;
};

// Runs the command (found on the PATH) with its output thrown away and times it from start to
// reaping; its processor time and peak memory are the kernel's figures for that child.
// Throws when it cannot start or does not exit with 0.
//
// The kernel's peak for a started program includes the peak of the memory it was started
// from, which is this process's until the program is loaded: this process's own peak is first
// brought down to what it holds now, which is then reported as the floor of the child's peak.
inline ChildRun runChild(const std::vector<std::string>& command) {
    resetPeakResidentMemory();
    const double floorMegabytes =
        static_cast<double>(platform::system::currentResidentBytes().value_or(0)) /
        (1024.0 * 1024.0);
    std::vector<char*> arguments;
    for (const auto& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned =
        posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(spawned));
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        throw std::runtime_error("cannot wait for " + command[0]);
    }
    const double wallSeconds = secondsSince(started);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(command[0] + " failed");
    }
    const auto seconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    return {.wallSeconds = wallSeconds,
            .cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime),
            .systemSeconds = seconds(usage.ru_stime),
            .peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0,
            .peakFloorMegabytes = floorMegabytes,
            .pageFaults = static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
}

}  // namespace bench

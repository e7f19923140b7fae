#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "TestSupport/TemporaryDirectory.h"

namespace {

struct Run {
    int exitCode = -1;
    std::string output;
};

// Runs the program with the environment's changes in `prefix` (env's arguments), its standard
// output and error together.
Run runProgram(const std::string& prefix) {
    const std::string command = "env " + prefix + " '" TALVORO_PROGRAM_PATH "' 2>&1";
    Run run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        run.output += buffer;
    }
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ProgramTest, WithoutDisplayItSaysItNeedsAnX11SessionAndFails) {
    const auto run = runProgram("-u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, -1) << "the program did not exit normally";
    EXPECT_NE(run.output.find("needs an X11 graphical session"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("DISPLAY is not set"), std::string::npos) << run.output;
}

TEST(ProgramTest, WithADisplayNobodyServesItSaysSoAndFails) {
    const testsupport::TemporaryDirectory folder;
    const auto run = runProgram("DISPLAY=:4917 XAUTHORITY=" + (folder / "none").string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("does not answer"), std::string::npos) << run.output;
}

}  // namespace

/*
 * Checks which program is picked to start at login: the one running now while the home folder
 * holds no installed copy, and the installed path once it exists.
 */
#include "TalvoroApp/LoginItemProgram.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Desktop/LoginItems/AutostartLoginItemService.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro::app {
namespace {

TEST(LoginItemProgramTest, TheInstalledProgramIsStartedAtLoginOnceThereIsOne) {
    const testsupport::TemporaryDirectory home;
    const testsupport::ScopedEnvironmentVariable variable("HOME", home.path().string());
    EXPECT_EQ(loginItemProgram(), platform::loginitems::AutostartLoginItemService::currentProgram())
        << "not installed: the program running now";

    const auto installed = home / ".local/bin/talvoro";
    std::filesystem::create_directories(installed.parent_path());
    // The link leads to the running program, so the last check holds only if the answer is the
    // link's own path, not its target.
    std::filesystem::create_symlink(
        *platform::loginitems::AutostartLoginItemService::currentProgram(), installed);
    EXPECT_EQ(loginItemProgram(), installed);
}

}  // namespace
}  // namespace talvoro::app

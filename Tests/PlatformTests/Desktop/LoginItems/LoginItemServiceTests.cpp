/*
 * Checks the login item kept as an autostart entry file, and the simulated service that imitates
 * it in memory. The file-based tests run under a temporary root that replaces the standard
 * folders, so registering writes there and not into the user's own settings. Status is worked out
 * from the entry on disk and the program the service was made for, which lets tests write entries
 * by hand and ask what they mean. Failures arrive as platform errors, and their text is compared
 * with the reason given beforehand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Desktop/LoginItems/AutostartLoginItemService.h"
#include "Platform/Desktop/LoginItems/SimulatedLoginItemService.h"
#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::loginitems::AutostartLoginItemService;
using platform::loginitems::LoginItemStatus;
using platform::loginitems::SimulatedLoginItemService;
namespace files = platform::files;

class AutostartLoginItemTest : public testing::Test {
  protected:
    // Each call makes a fresh service with the same identifier, so two of them share one entry
    // path and can differ only in their program. An empty optional stands for a program whose path
    // is not known.
    AutostartLoginItemService service(std::optional<std::filesystem::path> program) {
        return AutostartLoginItemService("com.example.app", "Example", std::move(program));
    }

    // The order of these members matters: the override and the program path are both initialised
    // from the root, and the override is destroyed before the folder it points into.
    testsupport::TemporaryDirectory root;
    platform::system::ScopedStandardFoldersOverride standardFolders{root.path()};
    std::filesystem::path program = root / "bin/Example";
};

TEST_F(AutostartLoginItemTest, RegisteringWritesTheDesktopsAutostartEntryForTheProgram) {
    auto item = service(program);
    EXPECT_EQ(item.entryPath(),
              platform::system::userDefaultsDirectory() / "autostart/com.example.app.desktop");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    item.registerApplication();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_EQ(
        files::readContents(item.entryPath()),
        "[Desktop Entry]\nType=Application\nName=Example\nExec=\"" + program.string() + "\"\n");
    item.registerApplication();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled) << "registering again is no failure";

    item.unregisterApplication();
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(files::fileExists(item.entryPath()));
    // Removing an entry that is already gone must not throw.
    item.unregisterApplication();
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.openLoginItemsSettings();  // nothing to open on this desktop
}

TEST_F(AutostartLoginItemTest, ProgramPathsWithSpecialCharactersLaunchAsThemselves) {
    for (const std::string name : {"Talvoro App", "quote\"d", "dollar$HOME", "percent%u",
                                   "back\\slash", "tick`s", "semi;colon&amp", "Zoë"}) {
        // The name becomes a folder in the program's path, so its characters end up inside the
        // quoted Exec value. There the desktop entry format wants a backslash before a quote,
        // backtick, dollar or backslash, and a percent sign doubled, as a single one starts a
        // field code.
        const auto path = root / "Applications" / name / "Talvoro";
        auto item = service(path);
        item.registerApplication();
        // Enabled means that the path read back from Exec equals the service's own, so this checks
        // writing and reading together.
        EXPECT_EQ(item.status(), LoginItemStatus::enabled) << files::readContents(item.entryPath());
        EXPECT_EQ(service(root / "Applications/Talvoro").status(), LoginItemStatus::notRegistered)
            << "an entry that launches another program is not ours";
    }
}

TEST_F(AutostartLoginItemTest, AnEntryTheUserSwitchedOffIsNotEnabled) {
    auto item = service(program);
    const std::string exec = "Exec=\"" + program.string() + "\"\n";
    // Only keys in the [Desktop Entry] group count: an Exec in another group registers nothing,
    // and a Hidden there switches nothing off. The program may stand unquoted, with spaces around
    // the equals sign, arguments after it and CRLF line ends. An entry that is switched off reads
    // as notRegistered, the same as a missing one.
    const std::pair<std::string, LoginItemStatus> entries[] = {
        {"[Desktop Entry]\n" + exec, LoginItemStatus::enabled},
        {"[Desktop Entry]\n" + exec + "Hidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\n" + exec + "Hidden=false\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n",
         LoginItemStatus::notRegistered},
        {"# comment\n[Desktop Entry]\r\nExec = " + program.string() + " --flag\r\n",
         LoginItemStatus::enabled},
        {"[Other Group]\n" + exec, LoginItemStatus::notRegistered},
        {"[Desktop Entry]\n" + exec + "[Other Group]\nHidden=true\n", LoginItemStatus::enabled},
        {"", LoginItemStatus::notRegistered},
    };
    files::createDirectory(item.entryPath().parent_path());
    for (const auto& [contents, status] : entries) {
        files::writeAtomically(item.entryPath(), contents);
        EXPECT_EQ(item.status(), status) << contents;
    }
    // The last contents tried were empty, so enabled can come only from the entry written now.
    item.registerApplication();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled) << "registering replaces the entry";
}

TEST_F(AutostartLoginItemTest, AnUnknownProgramIsNotFoundAndCannotRegister) {
    auto item = service(std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::notFound);
    EXPECT_THROW(item.registerApplication(), platform::Error);
    // The refusal must come before anything is written, or an entry without a program would stay
    // behind.
    EXPECT_FALSE(files::fileExists(item.entryPath()));

    const auto current = AutostartLoginItemService::currentProgram();
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->is_absolute());
    EXPECT_TRUE(files::fileExists(*current));
}

// Why there can be no login item is said before anyone tries, in the words a try fails with.
TEST_F(AutostartLoginItemTest, AnUnknownProgramSaysWhyItCannotBeStartedAtLogin) {
    EXPECT_EQ(service(program).unavailability(), std::nullopt);
    auto unknown = service(std::nullopt);
    const auto reason = unknown.unavailability();
    ASSERT_TRUE(reason);
    try {
        unknown.registerApplication();
        FAIL() << "registering succeeded";
    } catch (const platform::Error& error) {
        // Both texts must match exactly, so a reason shown beforehand is the one a failed attempt
        // gives.
        EXPECT_EQ(error.localizedDescription(), *reason);
    }

    SimulatedLoginItemService simulated;
    EXPECT_EQ(simulated.unavailability(), std::nullopt);
    // The simulated service is given the real one's reason, and must then refuse in the same way
    // and stay at notFound after the attempt.
    simulated.makeUnavailable(*reason);
    EXPECT_EQ(simulated.unavailability(), reason);
    EXPECT_EQ(simulated.status(), LoginItemStatus::notFound);
    try {
        simulated.registerApplication();
        FAIL() << "registering succeeded";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.localizedDescription(), *reason);
    }
    EXPECT_EQ(simulated.status(), LoginItemStatus::notFound);
}

TEST_F(AutostartLoginItemTest, AFailedWriteIsAnErrorThatSaysWhatFailed) {
    auto item = service(program);
    // A file where the autostart folder belongs.
    files::writeAtomically(item.entryPath().parent_path(), "in the way");
    try {
        item.registerApplication();
        FAIL() << "registering succeeded";
    } catch (const platform::Error& error) {
        EXPECT_FALSE(error.localizedDescription().empty());
    }
    // Asking for the status when the entry's folder is really a file is no error; it reads as no
    // entry.
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(SimulatedLoginItemTest, FailsOrWaitsForApprovalOnDemandAndCountsTheSettingsOpened) {
    SimulatedLoginItemService item;
    // With approval required, registering succeeds without an error but stops at requiresApproval
    // until approve() is called.
    item.requireApproval(true);
    item.registerApplication();
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);
    item.approve();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    // The error stays set for later changes until it is cleared with nullopt, and a change that
    // fails leaves the status as it was.
    item.failChanges(platform::cocoaError(platform::CocoaErrorCode::fileWriteNoPermission,
                                          {.localizedDescription = "Operation not permitted"}));
    EXPECT_THROW(item.unregisterApplication(), platform::Error);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    item.failChanges(std::nullopt);
    item.unregisterApplication();
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    item.openLoginItemsSettings();
    EXPECT_EQ(item.settingsOpenedCount(), 1);
    EXPECT_EQ(item.registrationCount(), 1);
    // Attempts are counted, not successes: the removal that threw and the one that worked make 2,
    // while approving adds nothing to the single registration.
    EXPECT_EQ(item.unregistrationCount(), 2);
}

}  // namespace

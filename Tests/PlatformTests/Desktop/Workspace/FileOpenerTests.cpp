#include <gtest/gtest.h>

#include "Platform/Desktop/Workspace/GioFileOpener.h"
#include "Platform/Desktop/Workspace/SimulatedFileOpener.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>

namespace {

using platform::workspace::GioFileOpener;
using platform::workspace::SimulatedFileOpener;

TEST(FileOpenerTest, TheDesktopOpenerRefusesWhatIsNotThereWithoutThrowing) {
    testsupport::TemporaryDirectory folder;
    GioFileOpener opener;
    EXPECT_FALSE(opener.openFile(folder.path() / "missing.txt"));
    EXPECT_FALSE(opener.openFolder(folder.path() / "missing"));
    EXPECT_FALSE(opener.openFile(""));
    EXPECT_FALSE(opener.revealFile(""));
}

// A desktop of the test's own: its applications and its choice of default handlers.
void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// The desktop's folders point at the test's own; GIO reads them once per process, and each
// test runs in a process of its own.
struct TestDesktop {
    testsupport::TemporaryDirectory root;
    testsupport::ScopedEnvironmentVariable data{"XDG_DATA_HOME", (root / "data").string()};
    testsupport::ScopedEnvironmentVariable dataDirs{"XDG_DATA_DIRS", (root / "data").string()};
    testsupport::ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (root / "config").string()};
    testsupport::ScopedEnvironmentVariable configDirs{"XDG_CONFIG_DIRS",
                                                      (root / "config").string()};
};

TEST(FileOpenerTest, TheFileManagerIsNamedAsTheDesktopNamesItsHandlerOfFolders) {
    TestDesktop desktop;
    writeFile(desktop.root / "data/applications/test-folders.desktop",
              "[Desktop Entry]\nType=Application\nName=Folder Viewer\nExec=true %U\n"
              "MimeType=inode/directory;\n");
    writeFile(desktop.root / "config/mimeapps.list",
              "[Default Applications]\ninode/directory=test-folders.desktop\n");
    EXPECT_EQ(GioFileOpener().fileManagerName(), "Folder Viewer");
}

TEST(FileOpenerTest, ADesktopWithoutAFileManagerCallsItFiles) {
    TestDesktop desktop;
    EXPECT_EQ(GioFileOpener().fileManagerName(), "Files");
}

// A desktop with no program for folders or text files: what exists is refused all the same,
// so that the caller can say where it is instead.
TEST(FileOpenerTest, ADesktopWithoutProgramsRefusesFilesAndFoldersThatExist) {
    TestDesktop desktop;
    // No file manager answers on the session bus either.
    testsupport::ScopedEnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS",
                                               "unix:path=/nonexistent/talvoro-test-bus");
    writeFile(desktop.root / "shown/notes.txt", "thanks");
    GioFileOpener opener;
    EXPECT_FALSE(opener.openFolder(desktop.root / "shown"));
    EXPECT_FALSE(opener.openFile(desktop.root / "shown/notes.txt"));
    EXPECT_FALSE(opener.revealFile(desktop.root / "shown/notes.txt"));
}

TEST(FileOpenerTest, TheSimulatedOpenerRecordsEachRequestInOrder) {
    SimulatedFileOpener opener;
    EXPECT_TRUE(opener.revealFile("/r/a.wav"));
    EXPECT_TRUE(opener.openFolder("/r"));
    EXPECT_TRUE(opener.openFile("/r/b.txt"));
    EXPECT_EQ(opener.requests(),
              (std::vector<SimulatedFileOpener::Request>{
                  {"reveal", "/r/a.wav"}, {"folder", "/r"}, {"file", "/r/b.txt"}}));
    opener.setHandled(false);
    EXPECT_FALSE(opener.revealFile("/r/a.wav"));
    EXPECT_FALSE(opener.openFolder("/r"));
    EXPECT_FALSE(opener.openFile("/r/b.txt"));
    EXPECT_EQ(opener.requests().size(), 6U) << "refused requests are recorded too";
}

}  // namespace

#include <gtest/gtest.h>

#include "Platform/Desktop/Workspace/GioFileOpener.h"
#include "Platform/Desktop/Workspace/SimulatedFileOpener.h"
#include "TestSupport/TemporaryDirectory.h"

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

TEST(FileOpenerTest, TheSimulatedOpenerRecordsEachRequestInOrder) {
    SimulatedFileOpener opener;
    EXPECT_TRUE(opener.revealFile("/r/a.wav"));
    EXPECT_TRUE(opener.openFolder("/r"));
    EXPECT_TRUE(opener.openFile("/r/b.txt"));
    EXPECT_EQ(opener.requests(),
              (std::vector<SimulatedFileOpener::Request>{
                  {"reveal", "/r/a.wav"}, {"folder", "/r"}, {"file", "/r/b.txt"}}));
}

}  // namespace

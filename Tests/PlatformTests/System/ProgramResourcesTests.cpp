#include "Platform/System/ProgramResources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::system::programResource;

TEST(ProgramResourcesTest, FindsAResourceBesideTheProgramOrInItsResourcesFolder) {
    testsupport::TemporaryDirectory folder;
    std::filesystem::create_directories(folder.path() / "Resources");
    std::ofstream(folder.path() / "Resources" / "Acknowledgements.txt") << "thanks";
    std::ofstream(folder.path() / "Readme.md") << "read";
    std::filesystem::create_directories(folder.path() / "Folder.txt");

    EXPECT_EQ(programResource("Acknowledgements", "txt", folder.path()),
              folder.path() / "Resources" / "Acknowledgements.txt");
    EXPECT_EQ(programResource("Readme", "md", folder.path()), folder.path() / "Readme.md");
    EXPECT_EQ(programResource("Missing", "txt", folder.path()), std::nullopt);
    EXPECT_EQ(programResource("Folder", "txt", folder.path()), std::nullopt) << "not a file";
    EXPECT_EQ(programResource("../Readme", "md", folder.path() / "Resources"), std::nullopt);
    EXPECT_EQ(programResource("", "md", folder.path()), std::nullopt);
}

TEST(ProgramResourcesTest, TheProgramsFolderHoldsThisTestProgram) {
    const auto folder = platform::system::programFolder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

}  // namespace

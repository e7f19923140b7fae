/*
 * Checks how a cue name becomes a sound file: themeSoundName() turns the cue into a sound name of
 * the freedesktop theme, and systemSoundFile() looks for that sound in the user's data folder and
 * then in the system's. The tests build small data folders in a temporary directory and point the
 * environment variables at them. Those variables are in force only while their scoped objects
 * live, so the look-up has to happen inside that scope.
 */
#include "Platform/Desktop/Sounds/SystemSoundFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace platform::sounds {
namespace {

using testsupport::ScopedEnvironmentVariable;

TEST(SystemSoundFilesTest, EachCueHasASoundOfTheThemeAndNothingElseHasOne) {
    EXPECT_EQ(themeSoundName("Tink"), "device-added");
    EXPECT_EQ(themeSoundName("Pop"), "device-removed");
    EXPECT_EQ(themeSoundName("Funk"), "dialog-warning");
    // The match is exact: another case, an added extension or the theme's own name for a sound is
    // not a cue.
    for (const char* name : {"tink", "Basso", "", "Tink.aiff", "device-added"}) {
        EXPECT_EQ(themeSoundName(name), std::nullopt) << name;
    }
}

// Which of the folders hold the theme's sound; the file found is that of the first folder in
// the order the user's folder, then the system's folders as listed.
struct FolderCase {
    const char* name;
    bool inUserFolder;
    std::vector<bool> inSystemFolders;
    // Index of the folder whose file is found: 0 the user's, 1 + i the i-th system folder;
    // none when none is.
    std::optional<int> found;
};

class SystemSoundFolderTest : public ::testing::TestWithParam<FolderCase> {
  protected:
    // Folder 0 is the user's and folders from 1 on are the system's, the same numbering as in
    // FolderCase::found.
    std::string folderName(int index) const {
        return (folder / ("share" + std::to_string(index))).string();
    }

    testsupport::TemporaryDirectory folder;
};

TEST_P(SystemSoundFolderTest, FindsTheSoundInTheFirstDataFolderThatHasIt) {
    const auto& param = GetParam();
    const std::string relative = "sounds/freedesktop/stereo/dialog-warning.oga";
    std::string systemFolders;
    for (std::size_t i = 0; i < param.inSystemFolders.size(); ++i) {
        systemFolders += (i == 0 ? "" : ":") + folderName(static_cast<int>(i) + 1);
    }
    std::vector<std::filesystem::path> files;
    // One round more than there are system folders, since index 0 is the user's. With two system
    // folders i runs from 0 to 2, and i = 2 reads inSystemFolders[1].
    for (std::size_t i = 0; i <= param.inSystemFolders.size(); ++i) {
        const bool has = i == 0 ? param.inUserFolder : param.inSystemFolders[i - 1];
        const auto file = std::filesystem::path(folderName(static_cast<int>(i))) / relative;
        if (has) {
            folder.write(("share" + std::to_string(i)) + "/" + relative, "sound");
        }
        // The path is kept even when no file was written there, so that indexes into files agree
        // with those of found.
        files.push_back(file);
    }
    const ScopedEnvironmentVariable home("XDG_DATA_HOME", folderName(0));
    const ScopedEnvironmentVariable dirs("XDG_DATA_DIRS", systemFolders);
    const auto found = systemSoundFile("Funk");
    // This asks whether an index is present, not whether it is nonzero: index 0, the user's
    // folder, takes this branch too.
    if (param.found) {
        EXPECT_EQ(found, files[static_cast<std::size_t>(*param.found)]);
    } else {
        EXPECT_EQ(found, std::nullopt);
    }
    EXPECT_EQ(systemSoundFile("Basso"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SystemSoundFolderTest,
    ::testing::Values(FolderCase{"TheUsersFolderComesFirst", true, {true, true}, 0},
                      FolderCase{"ThenTheSystemFoldersInOrder", false, {true, true}, 1},
                      FolderCase{"ALaterSystemFolder", false, {false, true}, 2},
                      FolderCase{"NoFolderHasIt", false, {false, false}, std::nullopt}),
    [](const ::testing::TestParamInfo<FolderCase>& param) { return param.param.name; });

TEST(SystemSoundFilesTest, WithoutDataFoldersNamedTheStandardOnesAreSearched) {
    testsupport::TemporaryDirectory home;
    const ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", std::nullopt);
    const ScopedEnvironmentVariable dataDirs("XDG_DATA_DIRS", std::nullopt);
    // With XDG_DATA_HOME unset the user's folder is derived from HOME, which is redirected so that
    // the result does not depend on the account running the test.
    const ScopedEnvironmentVariable homeVariable("HOME", home.path().string());
    const auto file =
        home.write(".local/share/sounds/freedesktop/stereo/device-removed.oga", "sound");
    EXPECT_EQ(systemSoundFile("Pop"), file);
    // The theme as the system installs it (sound-theme-freedesktop), when it is there.
    const std::filesystem::path installed = "/usr/share/sounds/freedesktop/stereo/device-added.oga";
    if (std::filesystem::exists(installed)) {
        EXPECT_EQ(systemSoundFile("Tink"), installed);
    }
}

}  // namespace
}  // namespace platform::sounds

/*
 * Checks where the application keeps its files and how an older `Quibra` folder is taken over. The
 * first tests call `prepareSupportFolder` on a temporary root and compare the new folder, the
 * former one and the marker that records a finished copy. The next two ask for the places
 * themselves, which are worked out on first use and then kept for the standard folders in force.
 * The last test covers the fallback in a temporary folder, where an existing history decides which
 * of two folders is used.
 */
#include "Talvoro/AppPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/Environment.h"
#include "Platform/System/StandardFolders.h"
#include "TalvoroTests/StoreTestFolders.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro {
namespace {

namespace files = platform::files;

// Names the folders a test looks at, all below one temporary root. The path functions create
// nothing, so they can be asked before a folder exists.
class AppPathsTest : public ::testing::Test {
  protected:
    std::filesystem::path support() const { return folders.root / "support"; }
    std::filesystem::path talvoro() const { return support() / "Talvoro"; }
    std::filesystem::path quibra() const { return support() / "Quibra"; }
    // The marker lies in the former folder, not in the new one, so it survives when the new folder
    // is deleted.
    std::filesystem::path marker() const { return quibra() / "Copied to Talvoro"; }
    // Writes one file at the top and one in a subfolder, so a copy that stays at the top level
    // would be noticed.
    void writeFormerFolder() {
        folders.root.write("support/Quibra/history.json", R"([{"text":"hello"}])");
        folders.root.write("support/Quibra/Recordings/a.wav", "RIFF");
    }
    // Gives paths relative to the folder, subfolders included: `Recordings` and `Recordings/a.wav`
    // are two items. Being a set, the result does not depend on the order of enumeration. A folder
    // without an enumerator gives an empty set too, so an empty result alone does not prove that
    // the folder exists.
    std::set<std::string> itemsOf(const std::filesystem::path& folder) const {
        std::set<std::string> items;
        auto enumerator = files::DirectoryEnumerator::make(folder);
        while (enumerator) {
            const auto item = enumerator->next();
            if (!item) {
                break;
            }
            items.insert(item->lexically_relative(folder).string());
        }
        return items;
    }

    testing::StoreTestFolders folders;
};

TEST_F(AppPathsTest, TheFormerFolderIsCopiedOnceAndMarked) {
    writeFormerFolder();
    EXPECT_EQ(AppPaths::prepareSupportFolder(support()), talvoro());
    EXPECT_EQ(itemsOf(talvoro()),
              (std::set<std::string>{"history.json", "Recordings", "Recordings/a.wav"}));
    EXPECT_EQ(files::readContents(talvoro() / "history.json"), R"([{"text":"hello"}])");
    EXPECT_EQ(files::fileSize(marker()), 0) << "an empty marker";
    EXPECT_EQ(itemsOf(quibra()), (std::set<std::string>{"history.json", "Recordings",
                                                        "Recordings/a.wav", "Copied to Talvoro"}))
        << "the former folder keeps everything";
    EXPECT_FALSE(files::fileExists(support() / "Talvoro (copying)"));

    // Even when the user deletes the new folder, the marker stops another copy.
    files::removeItem(talvoro());
    AppPaths::prepareSupportFolder(support());
    EXPECT_TRUE(files::isDirectory(talvoro()));
    EXPECT_TRUE(itemsOf(talvoro()).empty());
}

TEST_F(AppPathsTest, NothingIsCopiedWhenTheFolderExistsOrThereIsNoFormerOne) {
    AppPaths::prepareSupportFolder(support());
    EXPECT_TRUE(files::isDirectory(talvoro())) << "made with its parents";
    EXPECT_FALSE(files::fileExists(quibra()));

    // The former folder appears only after the new one exists. Even an empty new folder rules out
    // the copy, and without a copy there is no marker.
    writeFormerFolder();
    AppPaths::prepareSupportFolder(support());
    EXPECT_TRUE(itemsOf(talvoro()).empty());
    EXPECT_FALSE(files::fileExists(marker()));
}

TEST_F(AppPathsTest, ALeftoverCopyingFolderIsReplaced) {
    writeFormerFolder();
    // This file has no counterpart in the former folder, so merging into the leftover instead of
    // replacing it would show up in the exact set below.
    folders.root.write("support/Talvoro (copying)/stale.txt", "from an earlier launch");
    AppPaths::prepareSupportFolder(support());
    EXPECT_EQ(itemsOf(talvoro()),
              (std::set<std::string>{"history.json", "Recordings", "Recordings/a.wav"}));
    EXPECT_TRUE(files::fileExists(marker()));
}

TEST_F(AppPathsTest, AFailedCopyLeavesAnEmptyFolderAndNoMarker) {
    writeFormerFolder();
    // A named pipe is nothing a copy can take along.
    ASSERT_EQ(::mkfifo((quibra() / "pipe").c_str(), 0600), 0);
    AppPaths::prepareSupportFolder(support());
    EXPECT_TRUE(files::isDirectory(talvoro()));
    // All or nothing: `history.json` could be copied, yet it must not be left in the new folder on
    // its own.
    EXPECT_TRUE(itemsOf(talvoro()).empty());
    EXPECT_FALSE(files::fileExists(marker())) << "the next launch may try again";
    EXPECT_TRUE(files::fileExists(quibra() / "history.json"));
}

TEST_F(AppPathsTest, ThePlacesAreWorkedOutOnceInApplicationSupportAndThenFixed) {
    const auto applicationSupport = platform::system::applicationSupportDirectory();
    // Written before the first question, because the former folder is copied when the places are
    // first worked out.
    folders.root.write("home/.local/share/Quibra/history.json", "[]");
    EXPECT_EQ(AppPaths::support(), applicationSupport / "Talvoro");
    EXPECT_EQ(AppPaths::recordings(), applicationSupport / "Talvoro/Recordings");
    EXPECT_EQ(AppPaths::history(), applicationSupport / "Talvoro/history.json");
    EXPECT_TRUE(files::isDirectory(AppPaths::recordings()));
    EXPECT_EQ(files::readContents(AppPaths::history()), "[]") << "copied from the former folder";

    // A new data home would lead elsewhere if the places were worked out again.
    platform::system::setEnvironmentValue("XDG_DATA_HOME", (folders.root / "elsewhere").string());
    EXPECT_EQ(AppPaths::support(), applicationSupport / "Talvoro") << "fixed for the process";
}

TEST_F(AppPathsTest, EachStandardFoldersOverrideGetsPlacesOfItsOwn) {
    const auto outer = platform::system::applicationSupportDirectory() / "Talvoro";
    // Held as a reference over the whole test, so working out the inner places must neither move
    // nor overwrite the outer ones.
    const auto& held = AppPaths::support();
    EXPECT_EQ(held, outer);
    {
        testsupport::TemporaryDirectory root;
        // Declared after `root`, so the override ends before its directory is removed.
        const platform::system::ScopedStandardFoldersOverride inner(root.path());
        const auto innerSupport = root.path() / "home/.local/share/Talvoro";
        EXPECT_EQ(AppPaths::support(), innerSupport);
        EXPECT_EQ(AppPaths::recordings(), innerSupport / "Recordings");
        EXPECT_EQ(AppPaths::history(), innerSupport / "history.json");
        EXPECT_TRUE(files::isDirectory(AppPaths::recordings()));
    }
    EXPECT_EQ(AppPaths::support(), outer) << "the places of the folders the override gave back";
    EXPECT_TRUE(files::isDirectory(AppPaths::recordings()));
    EXPECT_EQ(held, outer) << "an earlier reference stays valid";
}

// With no home folder, "Talvoro" in the temporary folder was taken by another when the first
// start made "Talvoro-<user id>" for the history; the start after it was freed finds the history
// there again, and makes no "Talvoro" beside it. Where both hold a history, the one written last
// is the one in use.
TEST(AppPathsTemporaryFolderTest, EveryStartFindsTheFolderThatHoldsTheHistory) {
    const testsupport::TemporaryDirectory temporary;
    ::chmod(temporary.path().c_str(), 01777);
    const auto named = temporary / "Talvoro";
    const auto second = temporary / ("Talvoro-" + std::to_string(::geteuid()));
    std::filesystem::create_directory(temporary / "elsewhere");
    // The link stands for a name taken by another: it leads to a directory but is not a folder of
    // the user's own, so it is passed over.
    std::filesystem::create_directory_symlink(temporary / "elsewhere", named);

    ASSERT_EQ(AppPaths::temporarySupportFolder(temporary.path()), second);
    files::writeAtomically(second / "history.json", R"([{"text": "Buy oat milk"}])",
                           files::FileProtection::ownerOnly);
    // Removes the link itself, which frees the name; the directory it led to stays.
    std::filesystem::remove(named);

    platform::log::ScopedLogCapture logs;
    EXPECT_EQ(AppPaths::temporarySupportFolder(temporary.path()), second);
    // `symlink_status` does not follow links, so a link left under this name would count as
    // existing too.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(named)))
        << "no folder is made where the history is not";
    EXPECT_EQ(logs.messages("privacy"),
              std::vector<std::string>{"Keeping the history and recordings in " + second.string() +
                                       ", which holds them since an earlier start, rather than "
                                       "in " +
                                       named.string()});

    // A "Talvoro" of the user's alone that holds a history written later is the one in use.
    std::filesystem::create_directory(named);
    ::chmod(named.c_str(), 0700);
    // The plain name alone does not win: while `Talvoro` is empty, the folder with the history
    // stays in use.
    EXPECT_EQ(AppPaths::temporarySupportFolder(temporary.path()), second);
    files::writeAtomically(named / "history.json", "[]", files::FileProtection::ownerOnly);
    // Access time first, then modification time. Setting the other history far back makes the new
    // one clearly the later, without relying on two writes made moments apart.
    const timespec earlier[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (second / "history.json").c_str(), earlier, 0), 0);
    EXPECT_EQ(AppPaths::temporarySupportFolder(temporary.path()), named);
}

}  // namespace
}  // namespace talvoro

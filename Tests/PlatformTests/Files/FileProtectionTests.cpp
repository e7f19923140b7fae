// Who may read what the file manager makes: standard items get what the umask leaves of a new
// file's or folder's permissions, owner-only ones exactly 0600 and 0700 under any umask, and a
// replacement is a new file that takes nothing from the one it replaces.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileManager.h"
#include "TestSupport/Failures.h"
#include "TestSupport/FilePermissions.h"
#include "TestSupport/TemporaryDirectory.h"

namespace files = platform::files;
using files::FileProtection;
using testsupport::permissionsOf;
using testsupport::ScopedUmask;

namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

struct ProtectionCase {
    mode_t umask;
    FileProtection protection;
    mode_t file;
    mode_t folder;
};

std::string describe(const ProtectionCase& made) {
    return "umask " + octal(made.umask) +
           (made.protection == FileProtection::ownerOnly ? ", owner only" : ", standard");
}

class FileProtectionTest : public testing::Test {
  protected:
    testsupport::TemporaryDirectory folder;
};

// The file replaced each time is 0644: an owner-only replacement is narrower, a standard one
// under umask 027 or 077 narrower too, and one under umask 000 wider; none takes the old
// file's permissions.
TEST_F(FileProtectionTest, NewFilesAndFoldersGetTheProtectionsPermissionsUnderAnyUmask) {
    const std::vector<ProtectionCase> cases = {
        {0022, FileProtection::standard, 0644, 0755},
        {0027, FileProtection::standard, 0640, 0750},
        {0077, FileProtection::standard, 0600, 0700},
        {0000, FileProtection::standard, 0666, 0777},
        {0022, FileProtection::ownerOnly, 0600, 0700},
        {0077, FileProtection::ownerOnly, 0600, 0700},
        {0000, FileProtection::ownerOnly, 0600, 0700},
        // Takes the owner's own write bit: owner-only items still come out usable.
        {0277, FileProtection::ownerOnly, 0600, 0700},
    };
    int number = 0;
    for (const auto& made : cases) {
        SCOPED_TRACE(describe(made));
        const auto file = folder / ("file-" + std::to_string(number));
        const auto newFolder = folder / ("folder-" + std::to_string(number));
        const auto single = folder / ("single-" + std::to_string(number));
        ++number;
        folder.write(file.filename().string(), "old");
        std::filesystem::permissions(file, std::filesystem::perms(0644));
        {
            const ScopedUmask mask(made.umask);
            files::writeAtomically(file, "new", made.protection);
            files::createDirectory(newFolder, true, made.protection);
            files::createDirectory(single, false, made.protection);
            EXPECT_TRUE(files::createFile(newFolder / "created", "x", made.protection));
        }
        EXPECT_EQ(files::readContents(file), "new");
        EXPECT_EQ(octal(permissionsOf(file)), octal(made.file));
        EXPECT_EQ(octal(permissionsOf(newFolder / "created")), octal(made.file));
        EXPECT_EQ(octal(permissionsOf(newFolder)), octal(made.folder));
        EXPECT_EQ(octal(permissionsOf(single)), octal(made.folder));
    }
}

TEST_F(FileProtectionTest, AnOwnerOnlyFolderIsTheOneAskedForNotTheSharedFoldersAboveIt) {
    const ScopedUmask mask(0022);
    const auto data = folder / "home/.local/share";
    files::createDirectory(data / "Talvoro", true, FileProtection::ownerOnly);
    EXPECT_EQ(octal(permissionsOf(data / "Talvoro")), "0700");
    EXPECT_EQ(octal(permissionsOf(data)), "0755");
    EXPECT_EQ(octal(permissionsOf(folder / "home/.local")), "0755");

    // A folder already there keeps what it has: narrowing one is a decision of its own.
    std::filesystem::create_directory(data / "Existing");
    files::createDirectory(data / "Existing", true, FileProtection::ownerOnly);
    EXPECT_EQ(octal(permissionsOf(data / "Existing")), "0755");
}

TEST_F(FileProtectionTest, NarrowingTakesTheGroupsAndOthersBitsAndSaysWhetherThereWereAny) {
    struct NarrowCase {
        const char* name;
        bool isFolder;
        mode_t before;
        mode_t after;
        bool changed;
    };
    const std::vector<NarrowCase> cases = {
        {"readable file", false, 0644, 0600, true},
        {"writable by all", false, 0666, 0600, true},
        {"private file", false, 0600, 0600, false},
        {"read-only private file", false, 0400, 0400, false},
        {"open folder", true, 0755, 0700, true},
        {"group folder", true, 0770, 0700, true},
        {"private folder", true, 0700, 0700, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const auto path = folder / item.name;
        if (item.isFolder) {
            std::filesystem::create_directory(path);
        } else {
            folder.write(item.name, "bytes");
        }
        std::filesystem::permissions(path, std::filesystem::perms(item.before));
        EXPECT_EQ(files::restrictToOwner(path), item.changed);
        EXPECT_EQ(octal(permissionsOf(path)), octal(item.after));
        EXPECT_FALSE(files::restrictToOwner(path)) << "a second narrowing changes nothing";
    }
}

TEST_F(FileProtectionTest, NarrowingLeavesALinkAndWhatItPointsToAlone) {
    const auto target = folder.write("shared.txt", "bytes");
    std::filesystem::permissions(target, std::filesystem::perms(0644));
    std::filesystem::create_symlink(target, folder / "link");
    EXPECT_FALSE(files::restrictToOwner(folder / "link"));
    EXPECT_EQ(octal(permissionsOf(target)), "0644");

    const auto missing = testsupport::failureOf<platform::Error>(
        [&] { files::restrictToOwner(folder / "missing"); });
    EXPECT_TRUE(platform::isCocoaError(missing, platform::CocoaErrorCode::fileReadNoSuchFile));
    EXPECT_EQ(missing.filePath(), folder / "missing");
}

}  // namespace

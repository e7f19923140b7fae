// Who may read what the file manager makes: standard items get what the umask leaves of a new
// file's or folder's permissions, owner-only ones exactly 0600 and 0700 under any umask, and a
// replacement is a new file that takes nothing from the one it replaces.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Errors/CocoaError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Files/OwnerOnly.h"
#include "TestSupport/Failures.h"
#include "TestSupport/FilePermissions.h"
#include "TestSupport/TemporaryDirectory.h"

namespace files = platform::files;
namespace fs = std::filesystem;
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

// What the narrowing step's hook puts in an item's place: the item is moved aside and a link to
// something other users may read takes its name, just after the narrowing opened and checked it
// and just before it changes it.
struct LinkSwappedIn {
    fs::path item;
    fs::path movedTo;
    fs::path linkTarget;
};
std::optional<LinkSwappedIn> linkToSwapIn;

void swapInTheLink(const fs::path& path) {
    if (!linkToSwapIn || path != linkToSwapIn->item) {
        return;
    }
    fs::rename(path, linkToSwapIn->movedTo);
    fs::create_symlink(linkToSwapIn->linkTarget, path);
    linkToSwapIn.reset();
}

// Installs the hook that swaps the link in for the object's lifetime.
class ScopedLinkSwap {
  public:
    explicit ScopedLinkSwap(LinkSwappedIn swap) {
        linkToSwapIn = std::move(swap);
        previous_ = files::setNarrowingStepHookForTesting(swapInTheLink);
    }
    ~ScopedLinkSwap() {
        files::setNarrowingStepHookForTesting(previous_);
        linkToSwapIn.reset();
    }
    ScopedLinkSwap(const ScopedLinkSwap&) = delete;
    ScopedLinkSwap& operator=(const ScopedLinkSwap&) = delete;

  private:
    files::NarrowingStepHook previous_ = nullptr;
};

TEST_F(FileProtectionTest, NarrowingChangesWhatItOpenedNeverALinkSwappedInBeforeTheChange) {
    struct SwapCase {
        const char* name;
        // The item the link replaces, inside the place; empty for the place itself.
        const char* swapped;
        bool isFolder;
    };
    const ScopedUmask mask(0022);
    const std::vector<SwapCase> cases = {
        {"a file", "history.json", false},
        {"a folder", "Recordings", true},
        {"the place itself", "", true},
    };
    int number = 0;
    for (const auto& swap : cases) {
        SCOPED_TRACE(swap.name);
        const auto root = folder / ("swap-" + std::to_string(number++));
        const auto outside = folder.write(
            (root / "outside/notes.txt").lexically_relative(folder.path()).string(), "shared");
        const auto place = root / "place";
        folder.write((place / "history.json").lexically_relative(folder.path()).string(), "[]");
        folder.write((place / "Recordings/a.wav").lexically_relative(folder.path()).string(),
                     "RIFF");
        for (const auto& [item, mode] :
             std::vector<std::pair<fs::path, mode_t>>{{root / "outside", 0755},
                                                      {outside, 0644},
                                                      {place, 0755},
                                                      {place / "history.json", 0644},
                                                      {place / "Recordings", 0755},
                                                      {place / "Recordings/a.wav", 0644}}) {
            fs::permissions(item, fs::perms(mode));
        }
        const auto swapped = std::string(swap.swapped).empty() ? place : place / swap.swapped;
        const auto moved = root / "moved";
        files::OwnerOnlyNarrowing narrowing;
        {
            const ScopedLinkSwap hook({swapped, moved, swap.isFolder ? root / "outside" : outside});
            narrowing = files::restrictTreeToOwner(place);
        }
        ASSERT_TRUE(fs::is_symlink(swapped)) << "the hook never ran";
        EXPECT_EQ(octal(permissionsOf(root / "outside")), "0755");
        EXPECT_EQ(octal(permissionsOf(outside)), "0644");
        // What was opened was changed, wherever it was moved, and a folder was walked as opened.
        EXPECT_EQ(octal(permissionsOf(moved)), swap.isFolder ? "0700" : "0600");
        const auto moves = [&](const fs::path& item) {
            return item == swapped ? moved : moved / item.lexically_relative(swapped);
        };
        for (const auto& [item, mode] :
             std::vector<std::pair<fs::path, const char*>>{{place, "0700"},
                                                           {place / "history.json", "0600"},
                                                           {place / "Recordings", "0700"},
                                                           {place / "Recordings/a.wav", "0600"}}) {
            SCOPED_TRACE(item.string());
            const bool wasMoved =
                item == swapped || item.string().starts_with(swapped.string() + "/");
            EXPECT_EQ(octal(permissionsOf(wasMoved ? moves(item) : item)), mode);
        }
        EXPECT_EQ(narrowing.narrowed, 4u);
        EXPECT_EQ(narrowing.leftOpen, std::vector<fs::path>{});
    }

    // One item alone, as restrictToOwner narrows it.
    const auto shared = folder.write("single/notes.txt", "shared");
    const auto item = folder.write("single/history.json", "[]");
    fs::permissions(shared, fs::perms(0644));
    fs::permissions(item, fs::perms(0644));
    {
        const ScopedLinkSwap hook({item, folder / "single/moved.json", shared});
        EXPECT_TRUE(files::restrictToOwner(item));
    }
    ASSERT_TRUE(fs::is_symlink(item)) << "the hook never ran";
    EXPECT_EQ(octal(permissionsOf(shared)), "0644");
    EXPECT_EQ(octal(permissionsOf(folder / "single/moved.json")), "0600");
}

TEST_F(FileProtectionTest, NarrowingAFolderFollowsOnlyTheUsersOwnLinkAtItsPlace) {
    const ScopedUmask mask(0022);
    const auto target = folder.write("elsewhere/history.json", "[]");
    const auto linked = folder.write("linked/inside.txt", "other");
    fs::permissions(folder / "elsewhere", fs::perms(0755));
    fs::permissions(target, fs::perms(0644));
    fs::permissions(linked, fs::perms(0644));
    fs::permissions(folder / "linked", fs::perms(0700));
    fs::create_directory_symlink(folder / "elsewhere", folder / "Talvoro");
    fs::create_directory_symlink(folder / "linked", folder / "elsewhere/link");

    const auto narrowing = files::restrictTreeToOwner(folder / "Talvoro");
    EXPECT_EQ(narrowing.narrowed, 2u);
    EXPECT_EQ(narrowing.leftOpen, std::vector<fs::path>{});
    EXPECT_EQ(octal(permissionsOf(folder / "elsewhere")), "0700");
    EXPECT_EQ(octal(permissionsOf(target)), "0600");
    EXPECT_EQ(octal(permissionsOf(linked)), "0644") << "a link inside is not followed";
    EXPECT_EQ(files::restrictTreeToOwner(folder / "missing").leftOpen, std::vector<fs::path>{});

    // Another account's link at the place, and another account's item inside it, are named,
    // not changed.
    fs::permissions(folder / "elsewhere", fs::perms(0755));
    fs::create_directory_symlink(folder / "elsewhere", folder / "theirs");
    if (!testsupport::giveToAnotherAccount(folder / "theirs") ||
        !testsupport::giveToAnotherAccount(linked)) {
        GTEST_SKIP() << "the cases of another account's items: this process may not give "
                        "items to another account";
    }
    EXPECT_EQ(files::restrictTreeToOwner(folder / "theirs").leftOpen,
              std::vector<fs::path>{folder / "theirs"});
    EXPECT_EQ(octal(permissionsOf(folder / "elsewhere")), "0755");
    const auto theirs = files::restrictTreeToOwner(folder / "linked");
    EXPECT_EQ(theirs.narrowed, 0u);
    EXPECT_EQ(theirs.leftOpen, std::vector<fs::path>{linked});
    EXPECT_EQ(octal(permissionsOf(linked)), "0644");
    EXPECT_THROW(files::restrictToOwner(linked), platform::Error);
}

// A file with a second name may be a file outside the place under that name, which narrowing
// would change with it: it is left as it is, and named when others may open it, while the rest
// of the place is narrowed.
TEST_F(FileProtectionTest, NarrowingLeavesAFileWithASecondNameAsItIs) {
    const ScopedUmask mask(0022);
    const auto place = folder / "Talvoro";
    const auto history = folder.write("Talvoro/history.json", "[]");
    const auto outside = folder.write("outside/notes.json", "[]");
    const auto closed = folder.write("outside/closed.json", "[]");
    fs::create_hard_link(outside, place / "history.json.tmp-1");
    fs::create_hard_link(closed, place / "history.json.tmp-2");
    for (const auto& [item, mode] : std::vector<std::pair<fs::path, mode_t>>{
             {place, 0755}, {history, 0644}, {outside, 0644}, {closed, 0600}}) {
        fs::permissions(item, fs::perms(mode));
    }

    const auto narrowing = files::restrictTreeToOwner(place);
    EXPECT_EQ(octal(permissionsOf(place)), "0700");
    EXPECT_EQ(octal(permissionsOf(history)), "0600");
    EXPECT_EQ(octal(permissionsOf(outside)), "0644") << "the file outside is changed";
    EXPECT_EQ(octal(permissionsOf(closed)), "0600");
    EXPECT_EQ(narrowing.narrowed, 2u);
    EXPECT_EQ(narrowing.leftOpen, std::vector<fs::path>{place / "history.json.tmp-1"});
}

struct SharedCase {
    const char* id;
    // What another program left at "Talvoro" before; nothing when empty.
    std::function<void(const fs::path&)> leave;
    bool used;
    // It leaves an item of another account's, which only the superuser may make.
    bool needsAnotherAccount = false;
};

void PrintTo(const SharedCase& left, std::ostream* out) {
    *out << left.id;
}

std::function<void(const fs::path&)> folderWith(mode_t mode) {
    return [mode](const fs::path& path) {
        fs::create_directory(path);
        fs::permissions(path, fs::perms(mode));
    };
}

const std::vector<SharedCase> kSharedCases = {
    {"Nothing", {}, true},
    {"TheUsersFolder0700", folderWith(0700), true},
    {"TheUsersFolder0755", folderWith(0755), false},
    {"TheUsersFolder0770", folderWith(0770), false},
    {"ALinkToAFolderOfTheUsersAlone",
     [](const fs::path& path) {
         fs::create_directory(path.parent_path() / "private");
         fs::permissions(path.parent_path() / "private", fs::perms(0700));
         fs::create_directory_symlink(path.parent_path() / "private", path);
     },
     false},
    {"AFile", [](const fs::path& path) { std::ofstream(path) << "x"; }, false},
    {"AnotherAccountsFolder0700",
     [](const fs::path& path) {
         folderWith(0700)(path);
         ASSERT_TRUE(testsupport::giveToAnotherAccount(path));
     },
     false, true},
};

class SharedFolderTest : public testing::TestWithParam<SharedCase> {
  protected:
    testsupport::TemporaryDirectory folder;
};

TEST_P(SharedFolderTest, AFolderInASharedPlaceIsUsedOnlyWhenItIsTheUsersAlone) {
    const auto& left = GetParam();
    if (left.needsAnotherAccount && !testsupport::giveToAnotherAccount(folder.write("probe", ""))) {
        GTEST_SKIP() << "this process may not give items to another account";
    }
    const auto shared = folder / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    const auto named = shared / "Talvoro";
    if (left.leave) {
        left.leave(named);
    }
    const auto before = fs::symlink_status(named).type();
    fs::path chosen;
    {
        // Would take the owner's own bits off a folder made under it.
        const ScopedUmask mask(0277);
        chosen = files::ownFolderIn(shared, "Talvoro");
    }
    if (left.used) {
        EXPECT_EQ(chosen, named);
    } else {
        EXPECT_EQ(chosen.parent_path(), shared);
        EXPECT_TRUE(chosen.filename().string().starts_with("Talvoro-")) << chosen;
        EXPECT_EQ(fs::symlink_status(named).type(), before) << "what was there stays";
    }
    EXPECT_EQ(fs::symlink_status(chosen).type(), fs::file_type::directory);
    EXPECT_EQ(octal(permissionsOf(chosen)), "0700");
    struct stat info {};
    ASSERT_EQ(::lstat(chosen.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(files::ownFolderIn(shared, "Talvoro") == named, left.used)
        << "the next start chooses as this one did";
}

// Where "Talvoro" is not the user's alone, the folder named by the user's id is: made once and
// found again, with what it holds, at every later call. Where that one is not the user's alone
// either, there is none, and the error says why; nothing is made through what stands there.
TEST(SharedFolderSecondChoiceTest, IsNamedByTheUsersIdFoundAgainAndNeverMadeThroughALink) {
    testsupport::TemporaryDirectory folder;
    const auto shared = folder / "shared";
    const auto elsewhere = folder / "elsewhere";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, shared / "Talvoro");
    const auto second = shared / ("Talvoro-" + std::to_string(::geteuid()));

    ASSERT_EQ(files::ownFolderIn(shared, "Talvoro"), second);
    std::ofstream(second / "history.json") << "[]";
    EXPECT_EQ(files::ownFolderIn(shared, "Talvoro"), second) << "found again";
    EXPECT_TRUE(fs::exists(second / "history.json"));
    EXPECT_EQ(octal(permissionsOf(second)), "0700");

    fs::remove_all(second);
    fs::create_directory_symlink(elsewhere, second);
    try {
        files::ownFolderIn(shared, "Talvoro");
        FAIL() << "a folder was had";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.localizedDescription(), "neither \"" + (shared / "Talvoro").string() +
                                                    "\" nor \"" + second.string() +
                                                    "\" is a folder of this user's alone");
        EXPECT_EQ(error.filePath(), second);
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(fs::symlink_status(second).type(), fs::file_type::symlink);
}

INSTANTIATE_TEST_SUITE_P(LeftBefore, SharedFolderTest, testing::ValuesIn(kSharedCases),
                         [](const testing::TestParamInfo<SharedCase>& row) {
                             return std::string(row.param.id);
                         });

// Reading a file only where it is the user's alone: a regular file of the user's own with no
// other name, no larger than the caller's bound. Anything else is told apart and left unread,
// its size taken from the descriptor before a byte is read.
using OwnFound = files::OwnFile::Found;

// The bound each row reads under.
constexpr std::uint64_t kOwnLargest = 64;

struct OwnFileCase {
    const char* id;
    // Lays out what stands at `path`; answers why the row cannot be laid out here, empty when it
    // was.
    std::function<std::string(const testsupport::TemporaryDirectory&, const fs::path& path)> lay;
    OwnFound found;
    std::string bytes;
    std::uint64_t size;
};

void PrintTo(const OwnFileCase& row, std::ostream* out) {
    *out << row.id;
}

const std::string kOwnList = R"([{"text": "Buy oat milk"}])";

void writeBytes(const fs::path& path, const std::string& bytes) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0) << path;
    ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(descriptor);
}

// A file of `size` bytes that takes no room on the disk.
void writeSparse(const fs::path& path, std::uint64_t size) {
    writeBytes(path, "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

const std::vector<OwnFileCase> kOwnFileCases = {
    {"TheUsersOwnFileWithOneNameIsRead",
     [](const auto&, const fs::path& path) {
         writeBytes(path, kOwnList);
         return std::string();
     },
     OwnFound::own, kOwnList, kOwnList.size()},
    {"AFileOfExactlyTheBoundIsRead",
     [](const auto&, const fs::path& path) {
         writeBytes(path, std::string(kOwnLargest, ' '));
         return std::string();
     },
     OwnFound::own, std::string(kOwnLargest, ' '), kOwnLargest},
    {"AFileOneByteOverTheBoundIsNotRead",
     [](const auto&, const fs::path& path) {
         writeBytes(path, std::string(kOwnLargest + 1, '['));
         return std::string();
     },
     OwnFound::tooLarge, "", kOwnLargest + 1},
    // A gibibyte, which would hold the reader up for minutes, is told by its size at once.
    {"AGibibyteIsNotRead",
     [](const auto&, const fs::path& path) {
         writeSparse(path, std::uint64_t{1} << 30);
         return std::string();
     },
     OwnFound::tooLarge, "", std::uint64_t{1} << 30},
    // Reading or taking it would take the file at the other name.
    {"ASecondNameOfAFileElsewhereIsNotRead",
     [](const testsupport::TemporaryDirectory& folder, const fs::path& path) {
         const auto outside = folder.write("outside/notes.json", kOwnList);
         fs::create_hard_link(outside, path);
         return std::string();
     },
     OwnFound::otherName, "", kOwnList.size()},
    {"AnotherAccountsFileIsNotRead",
     [](const auto&, const fs::path& path) {
         writeBytes(path, kOwnList);
         return testsupport::giveToAnotherAccount(path)
                    ? std::string()
                    : std::string("this process may not give items to another account");
     },
     OwnFound::notOwn, "", kOwnList.size()},
    {"ALinkIsNotFollowed",
     [](const testsupport::TemporaryDirectory& folder, const fs::path& path) {
         fs::create_symlink(folder.write("outside/notes.json", kOwnList), path);
         return std::string();
     },
     OwnFound::notOwn, "", 0},
    {"AFolderIsNotRead",
     [](const auto&, const fs::path& path) {
         fs::create_directory(path);
         return std::string();
     },
     OwnFound::notOwn, "", 0},
};

class OwnFileTest : public ::testing::TestWithParam<OwnFileCase> {
  protected:
    testsupport::TemporaryDirectory folder;
};

TEST_P(OwnFileTest, ReadsOnlyAFileOfTheUsersAloneWithinTheBound) {
    const auto& row = GetParam();
    const auto path = folder / "history.json.tmp-1";
    if (const auto reason = row.lay(folder, path); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const auto file = files::readOwnFile(path, kOwnLargest);
    EXPECT_EQ(file.found, row.found);
    EXPECT_EQ(file.bytes, row.bytes);
    EXPECT_EQ(file.size, row.size);
}

INSTANTIATE_TEST_SUITE_P(Files, OwnFileTest, ::testing::ValuesIn(kOwnFileCases),
                         [](const ::testing::TestParamInfo<OwnFileCase>& row) {
                             return std::string(row.param.id);
                         });

}  // namespace

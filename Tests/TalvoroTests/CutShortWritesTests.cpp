// A write of the history cut short between writing its new file and renaming it over the history
// file, laid out as a crash or a power cut leaves it, and the next start of the store: no
// dictation is hidden or lost, nothing is left behind unnamed, and the log says what was done.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/CutShortWrites.h"
#include "Talvoro/HistoryFile.h"
#include "Talvoro/HistoryStore.h"
#include "TalvoroTests/StoreTestFolders.h"
#include "TestSupport/FilePermissions.h"

namespace talvoro {
namespace {

namespace fs = std::filesystem;
namespace files = platform::files;

HistoryEntry dictation(std::string text) {
    HistoryEntry made;
    made.rawText = text;
    made.text = std::move(text);
    return made;
}

// Three dictations, oldest first, each with the identifier it keeps in every file.
const HistoryEntry kA = dictation("Call Nadia at noon");
const HistoryEntry kB = dictation("Buy oat milk");
const HistoryEntry kC = dictation("Book the dentist");
// A fourth, inside which a write is cut.
const HistoryEntry kD = dictation("Renew the passport");

std::string listOf(const std::vector<HistoryEntry>& entries) {
    return HistoryFile::encode(entries);
}

// The list's file as a write cut short inside the element of `text` leaves it.
std::string cutWithin(const std::vector<HistoryEntry>& entries, const std::string& text) {
    const auto whole = listOf(entries);
    return whole.substr(0, whole.find(text) + 3);
}

// An instant after 2023-11-14, `seconds` later than the others of its row.
constexpr int kEpoch = 1'700'000'000;

void setWritten(const fs::path& path, int seconds) {
    const timespec times[2] = {{kEpoch + seconds, 0}, {kEpoch + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A file beside the history file, as a write or the history file itself left it.
struct LeftFile {
    std::string name;
    std::string bytes;
    // Seconds after the row's start when it was last written.
    int written;
};

struct CutShortCase {
    const char* id;
    std::vector<LeftFile> left;
    // The list the store starts with.
    std::vector<std::string> list;
    // What is beside the Recordings folder afterwards.
    std::set<std::string> files;
    // The history's log lines, "{}" standing for the history's folder.
    std::vector<std::string> log;
    // The copy "history.unreadable.json" is named for the window.
    bool unread = false;
    // The window says how many dictations were recovered and where the rest is.
    bool recovered = false;
};

void PrintTo(const CutShortCase& row, std::ostream* out) {
    *out << row.id;
}

const std::string kRecovered =
    "Recovered the history from {}/history.json.tmp-whole, a write that was cut short before it "
    "replaced {}/history.json";
const std::string kCutRemoved =
    "Removed {}/history.json.tmp-cut, a write of the history that was cut short before it was "
    "whole";
const std::string kRecoveredOne =
    "Talvoro recovered 1 dictation from a write of its history that was cut short. The rest of "
    "the write is kept as ";
const std::string kUnreadCopy =
    "Talvoro could not read all of its history. The file as it was is kept as "
    "{}/history.unreadable.json.";

const std::vector<CutShortCase> kCases = {
    {"AWholeNewerWriteIsTakenAndACutOneRemoved",
     {{"history.json", listOf({kA}), 0},
      {"history.json.tmp-whole", listOf({kB, kA}), 20},
      {"history.json.tmp-cut", cutWithin({kB, kA}, kB.text), 10}},
     {kB.text, kA.text},
     {"history.json", "Recordings"},
     {kRecovered, kCutRemoved}},
    {"AWholeWriteWithoutAHistoryFileIsTaken",
     {{"history.json.tmp-whole", listOf({kA}), 0}},
     {kA.text},
     {"history.json", "Recordings"},
     {kRecovered}},
    // A file's time is kept only as finely as the system's clock ticks: the write, the last of
    // its process, came after.
    {"AWholeWriteOfTheSameTimeAsTheHistoryIsTaken",
     {{"history.json", listOf({kA}), 0}, {"history.json.tmp-whole", listOf({kB, kA}), 0}},
     {kB.text, kA.text},
     {"history.json", "Recordings"},
     {kRecovered}},
    {"TheNewestOfSeveralWholeWritesIsTakenAndTheOthersRemoved",
     {{"history.json", listOf({kA}), 0},
      {"history.json.tmp-older", listOf({kB, kA}), 10},
      {"history.json.tmp-whole", listOf({kC, kB, kA}), 20}},
     {kC.text, kB.text, kA.text},
     {"history.json", "Recordings"},
     {kRecovered,
      "Removed {}/history.json.tmp-older, a write of the history older than {}/history.json"}},
    // The history file was written since: what the write held but the file lacks was deleted.
    {"AWholeWriteOlderThanTheHistoryIsRemoved",
     {{"history.json", listOf({kC, kA}), 20}, {"history.json.tmp-whole", listOf({kB, kA}), 10}},
     {kC.text, kA.text},
     {"history.json", "Recordings"},
     {"Removed {}/history.json.tmp-whole, a write of the history older than {}/history.json"}},
    {"ACutWriteOlderThanTheHistoryIsRemovedWhateverItHolds",
     {{"history.json", listOf({kA}), 20},
      {"history.json.tmp-cut", cutWithin({kC, kA}, kA.text), 10}},
     {kA.text},
     {"history.json", "Recordings"},
     {kCutRemoved}},
    {"AnEmptyWriteIsRemoved",
     {{"history.json", listOf({kA}), 0}, {"history.json.tmp-cut", "", 10}},
     {kA.text},
     {"history.json", "Recordings"},
     {kCutRemoved}},
    // The newest dictation stands whole at the front of the cut list, and the history lacks it:
    // it is taken, and the rest of the write kept as the copy.
    {"ADictationTheHistoryLacksIsTakenFromACutWriteAndTheRestKeptAsTheCopy",
     {{"history.json", listOf({kB, kA}), 0},
      {"history.json.tmp-cut", cutWithin({kC, kB, kA}, kB.text), 10}},
     {kC.text, kB.text, kA.text},
     {"history.json", "history.unreadable.json", "Recordings"},
     {"Removed {}/history.json.tmp-cut, a write of the history that was cut short before it was "
      "whole, once 1 dictation the history lacked was taken from it and the rest kept as "
      "{}/history.unreadable.json",
      kRecoveredOne + "{}/history.unreadable.json."},
     false,
     true},
    // Each whole dictation the history lacks goes where the write has it: after the entry the
    // write has before it.
    {"EveryWholeDictationTheHistoryLacksIsTakenInTheWritesOrder",
     {{"history.json", listOf({kB}), 0},
      {"history.json.tmp-cut", cutWithin({kC, kB, kA, kD}, kD.text), 10}},
     {kC.text, kB.text, kA.text},
     {"history.json", "history.unreadable.json", "Recordings"},
     {"Removed {}/history.json.tmp-cut, a write of the history that was cut short before it was "
      "whole, once 2 dictations the history lacked were taken from it and the rest kept as "
      "{}/history.unreadable.json",
      "Talvoro recovered 2 dictations from a write of its history that was cut short. The rest "
      "of the write is kept as {}/history.unreadable.json."},
     false,
     true},
    // The one copy holds the history file, which could not be read: the dictation is taken, and
    // the write, with the rest, stays where it is, named.
    {"ACutWriteBesideAHistoryThatCouldNotBeReadGivesItsDictationAndStaysWhereItIs",
     {{"history.json", "{\"text\": \"Nadia", 0},
      {"history.json.tmp-cut", cutWithin({kC, kB, kA}, kB.text), 10}},
     {kC.text},
     {"history.json", "history.unreadable.json", "history.json.tmp-cut", "Recordings"},
     {kUnreadCopy,
      "Left {}/history.json.tmp-cut, a write of the history that was cut short before it was "
      "whole, where it is, with the rest of what it holds, once 1 dictation the history lacked "
      "was taken from it",
      kRecoveredOne + "{}/history.json.tmp-cut."},
     true,
     true},
};

std::string inFolder(std::string line, const fs::path& folder) {
    for (auto at = line.find("{}"); at != std::string::npos; at = line.find("{}")) {
        line.replace(at, 2, folder.string());
    }
    return line;
}

class CutShortWriteTest : public ::testing::Test {
  protected:
    CutShortWriteTest() { files::createDirectory(locations().recordingsFolder); }

    fs::path folder() const { return folders.root / "support"; }
    HistoryStore::Locations locations() const {
        return {folder() / "history.json", folder() / "Recordings"};
    }
    void lay(const std::vector<LeftFile>& left) const {
        for (const auto& file : left) {
            files::writeAtomically(folder() / file.name, file.bytes,
                                   files::FileProtection::ownerOnly);
            setWritten(folder() / file.name, file.written);
        }
    }
    std::set<std::string> filesBeside() const {
        std::set<std::string> names;
        for (const auto& item : files::contentsOfDirectory(folder())) {
            names.insert(item.filename().string());
        }
        return names;
    }
    std::vector<std::string> textsInFile() const {
        std::vector<std::string> texts;
        const auto read = HistoryFile::decode(files::readContents(locations().historyFile));
        for (const auto& held : read.value().entries) {
            texts.push_back(held.text);
        }
        return texts;
    }
    static std::vector<std::string> textsOf(const HistoryStore& store) {
        std::vector<std::string> texts;
        for (const auto& held : store.entries()) {
            texts.push_back(held.text);
        }
        return texts;
    }

    testing::StoreTestFolders folders;
};

class CutShortWriteStartTest : public CutShortWriteTest,
                               public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(CutShortWriteStartTest, HidesNoDictationAndLeavesNothingUnnamed) {
    const auto& row = GetParam();
    lay(row.left);
    std::vector<std::string> expectedLog;
    for (const auto& line : row.log) {
        expectedLog.push_back(inFolder(line, folder()));
    }

    platform::log::ScopedLogCapture logs;
    HistoryStore store(locations());
    EXPECT_EQ(textsOf(store), row.list);
    EXPECT_EQ(filesBeside(), row.files);
    EXPECT_EQ(logs.messages("history"), expectedLog);
    EXPECT_EQ(store.unreadNotice().has_value(), row.unread);
    EXPECT_EQ(store.recoveredNotice().has_value(), row.recovered);
    EXPECT_TRUE(store.keepsDictations());
    if (row.recovered) {
        // The history is written with what was taken before the write it came from goes.
        EXPECT_EQ(textsInFile(), row.list);
    }

    // What was recovered is written on with the next dictation.
    store.add(dictation("Water the plants"));
    ASSERT_TRUE(store.drain());
    auto written = row.list;
    written.insert(written.begin(), "Water the plants");
    EXPECT_EQ(textsInFile(), written);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CutShortWriteStartTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CutShortCase>& row) {
                             return std::string(row.param.id);
                         });

// A history file that refuses to be replaced: the whole write is read where it is, and stays
// there, named as holding dictations, until the history can be written again.
TEST_F(CutShortWriteTest, AWholeWriteThatCannotReplaceTheHistoryIsReadWhereItIs) {
    lay({{"history.json", listOf({kA}), 0}, {"history.json.tmp-whole", listOf({kB, kA}), 10}});
    testsupport::ImmutableItems immutable;
    if (!immutable.add(locations().historyFile)) {
        GTEST_SKIP() << "a history file that refuses to be replaced needs the immutable "
                        "attribute, which this process or this file system may not set";
    }
    platform::log::ScopedLogCapture logs;
    HistoryStore store(locations());
    EXPECT_EQ(textsOf(store), (std::vector<std::string>{kB.text, kA.text}));
    EXPECT_EQ(filesBeside(),
              (std::set<std::string>{"history.json", "history.json.tmp-whole", "Recordings"}));
    EXPECT_EQ(logs.messages("history"),
              std::vector<std::string>{inFolder(
                  "Reading the history from {}/history.json.tmp-whole, a write that was cut short "
                  "before it replaced {}/history.json, which it cannot replace now: Operation not "
                  "permitted",
                  folder())});
    EXPECT_EQ(files::readContents(locations().historyFile), listOf({kA}));
    EXPECT_TRUE(store.keepsDictations());
}

// A file named as a write of the history that is another account's is no write of the user's:
// whole and newer, or cut and holding a dictation the history lacks, it is neither taken nor
// removed, not even by Delete All, and the window names it while it is there.
TEST_F(CutShortWriteTest, AnotherAccountsFileNamedAsAWriteIsLeftAloneAndNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"whole", listOf({kB, kA})}, {"cut", cutWithin({kC, kB, kA}, kB.text)}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        lay({{"history.json", listOf({kA}), 0}, {"history.json.tmp-other", bytes, 10}});
        const auto other = folder() / "history.json.tmp-other";
        ::chmod(other.c_str(), 0644);
        if (!testsupport::giveToAnotherAccount(other)) {
            GTEST_SKIP() << "this process may not give items to another account";
        }
        platform::log::ScopedLogCapture logs;
        HistoryStore store(locations());
        EXPECT_EQ(textsOf(store), std::vector<std::string>{kA.text});
        EXPECT_EQ(files::readContents(locations().historyFile), listOf({kA}));
        EXPECT_EQ(files::readContents(other), bytes);
        EXPECT_EQ(logs.messages("history"),
                  std::vector<std::string>{
                      inFolder("Left {}/history.json.tmp-other where it is, a file named as a "
                               "write of the history that is not this user's own",
                               folder())});
        const std::string notice =
            "These files beside the history are named as Talvoro's writes of it but are not "
            "your own, so Talvoro left them as they are and did not take them into your "
            "history: " +
            other.string() + ".";
        EXPECT_EQ(store.notOwnNotice(), notice);
        EXPECT_FALSE(store.unreadNotice());
        EXPECT_FALSE(store.recoveredNotice());

        store.deleteAll();
        EXPECT_EQ(files::readContents(other), bytes) << "Delete All leaves it too";
        EXPECT_EQ(store.notOwnNotice(), notice);
        files::removeItem(other);
        store.deleteAll();
        EXPECT_FALSE(store.notOwnNotice());
    }
}

// A later launch, which only asks the running copy for its window, starts a store of its own on
// the same files: the running copy's write under way is not one cut short.
TEST_F(CutShortWriteTest, AStoreStartedBesideTheRunningOneLeavesTheWritesAlone) {
    lay({{"history.json", listOf({kA}), 0}});
    HistoryStore running(locations());
    lay({{"history.json.tmp-whole", listOf({kB, kA}), 10},
         {"history.json.tmp-cut", cutWithin({kC, kB, kA}, kB.text), 20}});

    platform::log::ScopedLogCapture logs;
    const HistoryStore later(locations());
    EXPECT_EQ(textsOf(later), std::vector<std::string>{kA.text});
    EXPECT_EQ(filesBeside(), (std::set<std::string>{"history.json", "history.json.tmp-whole",
                                                    "history.json.tmp-cut", "Recordings"}));
    EXPECT_EQ(logs.messages("history"), std::vector<std::string>{});
}

// A file named as a write of the history that is no write of the user's alone: another
// account's, or a second name (a hard link) of a file outside the folder or of the history file
// itself. The start neither reads, takes, narrows nor removes it, and Delete All leaves it while
// it has another name; the log says only what was done, and the window names it once, for what
// it is, never as a file of the user's left open to others.
struct NotTheUsersWrite {
    const char* id;
    // Lays the file out at `write` in the history's folder, beside a history of kA; false when
    // the row cannot be laid out here.
    std::function<bool(const fs::path& root, const fs::path& write)> lay;
    // What the log says of it, after "Left <write> where it is, ".
    std::string why;
    // The window's sentence that names it, up to the names.
    std::string notice;
    // Delete All removes it: once the history is emptied, it is a file of one name that holds
    // what was deleted.
    bool deleted = false;
};

void PrintTo(const NotTheUsersWrite& row, std::ostream* out) {
    *out << row.id;
}

const std::string kNotYourOwn =
    "These files beside the history are named as Talvoro's writes of it but are not your own, "
    "so Talvoro left them as they are and did not take them into your history: ";
const std::string kSecondNames =
    "These files beside the history are named as Talvoro's writes of it but are second names of "
    "files (hard links), so Talvoro left them as they are and did not take them into your "
    "history: ";

const std::vector<NotTheUsersWrite> kNotTheUsersWrites = {
    {"AnotherAccountsWrite",
     [](const fs::path&, const fs::path& write) {
         files::writeAtomically(write, listOf({kB, kA}));
         ::chmod(write.c_str(), 0644);
         return testsupport::giveToAnotherAccount(write);
     },
     "a file named as a write of the history that is not this user's own", kNotYourOwn},
    // A file outside the folder, open to others, holding a whole history newer than the
    // folder's.
    {"ASecondNameOfAFileOutside",
     [](const fs::path& root, const fs::path& write) {
         const auto outside = root / "elsewhere/notes.json";
         files::createDirectory(outside.parent_path());
         files::writeAtomically(outside, listOf({kB, kA}));
         ::chmod(outside.c_str(), 0644);
         fs::create_hard_link(outside, write);
         return true;
     },
     "a file named as a write of the history that is a second name of a file (a hard link)",
     kSecondNames},
    // Renamed over the history, it would be the same file, and nothing would be recovered.
    {"ASecondNameOfTheHistory",
     [](const fs::path& root, const fs::path& write) {
         fs::create_hard_link(root / "support/history.json", write);
         return true;
     },
     "a file named as a write of the history that is a second name of a file (a hard link)",
     kSecondNames, true},
};

class NotTheUsersWriteTest : public CutShortWriteTest,
                             public ::testing::WithParamInterface<NotTheUsersWrite> {};

TEST_P(NotTheUsersWriteTest, IsLeftAsItIsAndNamedOnceForWhatItIs) {
    const auto& row = GetParam();
    lay({{"history.json", listOf({kA}), 0}});
    const auto write = folder() / "history.json.tmp-other";
    if (!row.lay(folders.root.path(), write)) {
        GTEST_SKIP() << "this process may not give items to another account";
    }
    setWritten(write, 10);
    // The write's file, whatever other name it has.
    const auto mode = testsupport::permissionsOf(write);
    const auto bytes = files::readContents(write);
    const auto identity = testing::fileIdentity(write);

    platform::log::ScopedLogCapture logs;
    HistoryStore store(locations());
    EXPECT_EQ(textsOf(store), std::vector<std::string>{kA.text});
    EXPECT_EQ(logs.messages("history"),
              std::vector<std::string>{"Left " + write.string() + " where it is, " + row.why})
        << "the log says only what was done";
    EXPECT_EQ(store.notOwnNotice(), row.notice + write.string() + ".");
    EXPECT_EQ(store.leftOpenNotice(), std::nullopt) << "named as a file of the user's left open";
    EXPECT_FALSE(store.recoveredNotice());

    EXPECT_EQ(testing::fileIdentity(write), identity) << "taken or removed";
    EXPECT_EQ(testsupport::permissionsOf(write), mode) << "narrowed";
    EXPECT_EQ(files::readContents(write), bytes);

    store.deleteAll();
    if (row.deleted) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(write)));
        EXPECT_EQ(store.notOwnNotice(), std::nullopt);
        return;
    }
    EXPECT_EQ(testing::fileIdentity(write), identity) << "Delete All removed it";
    EXPECT_EQ(testsupport::permissionsOf(write), mode);
    EXPECT_EQ(files::readContents(write), bytes);
    EXPECT_EQ(store.notOwnNotice(), row.notice + write.string() + ".");
}

INSTANTIATE_TEST_SUITE_P(Files, NotTheUsersWriteTest, ::testing::ValuesIn(kNotTheUsersWrites),
                         [](const ::testing::TestParamInfo<NotTheUsersWrite>& row) {
                             return std::string(row.param.id);
                         });

// A write larger than any history can be is told by its size: left where it is unread, so that
// no start is held up reading it, named in the window, and removed by Delete All. One of exactly
// the bound is read as any other.
struct SizedWrite {
    const char* id;
    std::uint64_t size;
    // A whole history of kB and kA padded with spaces to the size, else bytes that are none.
    bool wholeList;
    bool read;
};

void PrintTo(const SizedWrite& row, std::ostream* out) {
    *out << row.id;
}

const std::vector<SizedWrite> kSizedWrites = {
    {"AWholeListOfExactlyTheBoundIsTaken", CutShortWrites::kLargestWrite, true, true},
    {"AWriteOneByteOverTheBoundIsLeftUnread", CutShortWrites::kLargestWrite + 1, false, false},
    {"AGibibyteIsLeftUnread", std::uint64_t{1} << 30, false, false},
};

class SizedWriteTest : public CutShortWriteTest,
                       public ::testing::WithParamInterface<SizedWrite> {};

TEST_P(SizedWriteTest, AWriteLargerThanAnyHistoryIsLeftUnreadAndNamed) {
    const auto& row = GetParam();
    lay({{"history.json", listOf({kA}), 0}});
    const auto write = folder() / "history.json.tmp-large";
    if (row.wholeList) {
        auto bytes = listOf({kB, kA});
        bytes.resize(row.size, ' ');
        std::ofstream(write, std::ios::binary) << bytes;
    } else {
        // Of the size, without taking the room: what it holds is never looked at.
        files::writeAtomically(write, "", files::FileProtection::ownerOnly);
        ASSERT_EQ(::truncate(write.c_str(), static_cast<off_t>(row.size)), 0);
    }
    setWritten(write, 10);

    platform::log::ScopedLogCapture logs;
    HistoryStore store(locations());
    if (row.read) {
        EXPECT_EQ(textsOf(store), (std::vector<std::string>{kB.text, kA.text}));
        EXPECT_EQ(logs.messages("history"),
                  std::vector<std::string>{inFolder(
                      "Recovered the history from {}/history.json.tmp-large, a write that was cut "
                      "short before it replaced {}/history.json",
                      folder())});
        EXPECT_FALSE(store.tooLargeNotice());
        return;
    }
    EXPECT_EQ(textsOf(store), std::vector<std::string>{kA.text});
    EXPECT_EQ(logs.messages("history"),
              std::vector<std::string>{
                  "Left " + write.string() + " where it is, unread: a write of the history of " +
                  std::to_string(row.size) + " bytes, more than any history holds"});
    EXPECT_EQ(files::fileSize(write), static_cast<std::int64_t>(row.size));
    EXPECT_EQ(store.tooLargeNotice(),
              "These files beside the history are named as Talvoro's writes of it but are larger "
              "than any history (over 16 MiB), so Talvoro left them as they are, unread: " +
                  write.string() + ".");
    EXPECT_TRUE(store.keepsDictations()) << "Delete All is offered for it";

    store.deleteAll();
    EXPECT_FALSE(files::fileExists(write));
    EXPECT_FALSE(store.tooLargeNotice());
    EXPECT_FALSE(store.keepsDictations());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizedWriteTest, ::testing::ValuesIn(kSizedWrites),
                         [](const ::testing::TestParamInfo<SizedWrite>& row) {
                             return std::string(row.param.id);
                         });

}  // namespace
}  // namespace talvoro

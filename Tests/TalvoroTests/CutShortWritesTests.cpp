// A write of the history cut short between writing its new file and renaming it over the history
// file, laid out as a crash or a power cut leaves it, and the next start of the store: no
// dictation is hidden or lost, nothing is left behind unnamed, and the log says what was done.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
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

}  // namespace
}  // namespace talvoro

/*
 * Runs the history store on files laid out in the test's own folders, then compares its entries,
 * notices and log with what is on disk. A test prepares a history file or recordings, constructs a
 * store, changes it and reads the file back. Writes are known to be finished once drain() has
 * returned or the store has been destroyed, so one of these comes before the reading. A second
 * store on the same locations stands for a relaunch. The parameterized suite at the end starts a
 * store where its folder can or cannot be had.
 */
#include "Talvoro/HistoryStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/HistoryFile.h"
#include "TalvoroTests/HistoryEntryPrinting.h"
#include "TalvoroTests/StoreTestFolders.h"
#include "TestSupport/FilePermissions.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using testing::fileIdentity;
namespace files = platform::files;

// Gives the entry the same raw and final text, so that a later correction of one can be told from
// the other. The date is fixed, so it does not depend on when the test runs.
HistoryEntry storedEntry(std::string text,
                         std::optional<std::string> recordingFile = std::nullopt) {
    HistoryEntry made;
    made.date = platform::time::Clock::TimePoint(1'700'000'000s);
    // Copied before the next line moves from text; in the other order rawText would get a
    // moved-from string.
    made.rawText = text;
    made.text = std::move(text);
    made.model = "ultra";
    made.recordingFile = std::move(recordingFile);
    return made;
}

class HistoryStoreTest : public ::testing::Test {
  protected:
    HistoryStore::Locations locations() const {
        return {folders.root / "support/history.json", folders.root / "support/Recordings"};
    }
    std::filesystem::path historyFile() const { return locations().historyFile; }
    std::filesystem::path unreadableCopy() const {
        return folders.root / "support/history.unreadable.json";
    }
    std::filesystem::path recording(const std::string& name) const {
        return locations().recordingsFolder / name;
    }
    // Decodes the file on disk instead of asking the store, so call it after drain(): before that
    // the file may lack the last change. value() needs the decoding to have succeeded.
    std::vector<std::string> textsInFile() const {
        std::vector<std::string> texts;
        const auto read = HistoryFile::decode(files::readContents(historyFile()));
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

    HistoryStoreTest() { files::createDirectory(locations().recordingsFolder); }

    testing::StoreTestFolders folders;
};

TEST_F(HistoryStoreTest, AMissingFileIsAnEmptyHistoryAndChangesAreWrittenInOrder) {
    HistoryStore store(locations());
    EXPECT_TRUE(store.entries().empty());
    std::vector<std::size_t> heard;
    // Subscribing reports nothing by itself: heard starts with 1, the size after the first add,
    // not with 0. The subscription is held in a local so that it lasts through the changes below.
    const auto subscription = store.entriesPublisher().subscribe(
        [&](const HistoryStore::Snapshot& entries) { heard.push_back(entries->size()); });

    store.add(storedEntry("first"));
    store.add(storedEntry("second"));
    const auto third = storedEntry("third");
    store.add(third);
    // third is the caller's copy from before the correction, by which the store has to find its
    // own entry. A correction leaves the count alone, hence the second 3 in heard.
    store.updateText(third, "third, corrected");
    ASSERT_TRUE(store.drain());
    EXPECT_EQ(textsOf(store), (std::vector<std::string>{"third, corrected", "second", "first"}));
    EXPECT_EQ(textsInFile(), textsOf(store)) << "the last write wins";
    EXPECT_EQ(store.entries()[0].rawText, "third") << "only the text is corrected";
    EXPECT_EQ(heard, (std::vector<std::size_t>{1, 2, 3, 3}));

    HistoryStore relaunched(locations());
    EXPECT_EQ(relaunched.entries(), store.entries());
    EXPECT_FALSE(files::fileExists(unreadableCopy()));
    EXPECT_FALSE(relaunched.unreadNotice());
}

TEST_F(HistoryStoreTest, TheStandardStoreKeepsItsFileInTheApplicationFolder) {
    {
        HistoryStore store;
        store.add(storedEntry("kept"));
    }
    EXPECT_EQ(AppPaths::history().parent_path(), AppPaths::support());
    const auto read = HistoryFile::decode(files::readContents(AppPaths::history()));
    ASSERT_TRUE(read) << "the store waits for its writes when it goes";
    EXPECT_EQ(read->entries.size(), 1u);
}

TEST_F(HistoryStoreTest, TheTwoThousandAndFirstEntryPushesOutTheOldestWithItsRecording) {
    std::vector<HistoryEntry> full;
    // The list runs from newest to oldest, so entry 0 is the newest and entry 1999 the oldest. One
    // more makes 2001, and the limit of 2000 drops the last, which leaves entry 1998 at the back.
    for (int index = 0; index < 2000; ++index) {
        full.push_back(storedEntry("entry " + std::to_string(index),
                                   "recording " + std::to_string(index) + ".wav"));
    }
    files::writeAtomically(historyFile(), HistoryFile::encode(full));
    // Two recordings are enough: the one that must go and its neighbour that must stay. The other
    // entries name files that do not exist, which does not keep them from being loaded.
    files::writeAtomically(recording("recording 1999.wav"), "RIFF oldest");
    files::writeAtomically(recording("recording 1998.wav"), "RIFF kept");

    HistoryStore store(locations());
    ASSERT_EQ(store.entries().size(), 2000u);
    store.add(storedEntry("newest"));
    ASSERT_TRUE(store.drain());
    EXPECT_EQ(store.entries().size(), 2000u);
    EXPECT_EQ(store.entries().front().text, "newest");
    EXPECT_EQ(store.entries().back().text, "entry 1998");
    EXPECT_FALSE(files::fileExists(recording("recording 1999.wav")));
    EXPECT_TRUE(files::fileExists(recording("recording 1998.wav")));
    EXPECT_EQ(textsInFile().size(), 2000u);
}

TEST_F(HistoryStoreTest, AFileThatIsNoListIsSetAsideWithTheSameBytesAndTheHistoryStartsEmpty) {
    const std::string damaged = R"({"entries": [{"text": "an object, not a list"}]})";
    files::createDirectory(historyFile().parent_path());
    files::writeAtomically(historyFile(), damaged);
    // A copy from an earlier start is in the way and has to give place to the bytes of this one.
    files::writeAtomically(unreadableCopy(), "an older copy");

    HistoryStore store(locations());
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(files::readContents(unreadableCopy()), damaged);
    EXPECT_EQ(files::readContents(historyFile()), damaged) << "left until the next write";
    EXPECT_TRUE(store.unreadNotice());

    store.add(storedEntry("fresh"));
    ASSERT_TRUE(store.drain());
    EXPECT_EQ(textsInFile(), (std::vector<std::string>{"fresh"}));
    EXPECT_EQ(files::readContents(unreadableCopy()), damaged);
}

TEST_F(HistoryStoreTest, AFileWithSkippedElementsIsSetAsideOnceWhenTheStoreStarts) {
    // The middle element has no text and is dropped while its neighbours load. The next write
    // stores only what was loaded, so without a copy of the whole file the dropped element would
    // be lost.
    const std::string partly =
        R"([{"text":"kept"},{"rawText":"dropped: no text"},{"text":"also kept"}])";
    files::createDirectory(historyFile().parent_path());
    files::writeAtomically(historyFile(), partly);
    files::writeAtomically(unreadableCopy(), "an older copy");

    // Capturing starts before the store is constructed, since the notice is logged while it loads.
    platform::log::ScopedLogCapture logs;
    HistoryStore store(locations());
    EXPECT_EQ(textsOf(store), (std::vector<std::string>{"kept", "also kept"}));
    EXPECT_EQ(files::readContents(historyFile()), partly) << "loading never writes the history";
    EXPECT_EQ(files::readContents(unreadableCopy()), partly);
    // Said once, naming the copy, in the log and for the window.
    ASSERT_TRUE(store.unreadNotice());
    EXPECT_NE(store.unreadNotice()->find(unreadableCopy().string()), std::string::npos)
        << *store.unreadNotice();
    EXPECT_EQ(logs.messages("history"), std::vector<std::string>{*store.unreadNotice()});

    // Marks the copy, so that a second setting aside at the next write would show as changed
    // bytes.
    files::writeAtomically(unreadableCopy(), "kept aside");
    store.add(storedEntry("new"));
    ASSERT_TRUE(store.drain());
    EXPECT_EQ(textsInFile(), (std::vector<std::string>{"new", "kept", "also kept"}));
    EXPECT_EQ(files::readContents(unreadableCopy()), "kept aside") << "set aside once";
}

TEST_F(HistoryStoreTest, AnElementWithoutIdentifierKeepsANewOneOnceWritten) {
    files::createDirectory(historyFile().parent_path());
    files::writeAtomically(historyFile(), R"([{"text":"old"}])");
    // The temporary store is gone at the end of the statement, after its identifier has been
    // copied out. It changes nothing and so writes nothing, and the next load has to make up an
    // identifier again.
    const auto firstID = HistoryStore(locations()).entries().at(0).id;
    const auto secondID = HistoryStore(locations()).entries().at(0).id;
    EXPECT_NE(firstID, secondID) << "a new identifier at every launch";
    // A missing date is read as the clock's epoch, not as the time of loading.
    EXPECT_EQ(HistoryStore(locations()).entries().at(0).date, platform::time::Clock::TimePoint{});
    {
        HistoryStore store(locations());
        // Writes the whole list, and with it the identifier this load gave the old entry. The new
        // entry goes to the front, so the old one is at index 1 below.
        store.add(storedEntry("new"));
    }
    EXPECT_EQ(HistoryStore(locations()).entries().at(1).id,
              HistoryStore(locations()).entries().at(1).id)
        << "until a write stores one";
}

TEST_F(HistoryStoreTest, CorrectingAnEntryThatIsGoneChangesAndWritesNothing) {
    HistoryStore store(locations());
    const auto gone = storedEntry("gone");
    store.add(storedEntry("stays"));
    store.add(gone);
    store.deleteEntry(gone);
    ASSERT_TRUE(store.drain());
    // Taken after the drain, so that the writes of the adds and the deletion cannot be mistaken
    // for one made by the correction.
    const auto identity = fileIdentity(historyFile());
    std::size_t heard = 0;
    const auto subscription = store.entriesPublisher().subscribe([&](const auto&) { ++heard; });

    store.updateText(gone, "corrected");
    ASSERT_TRUE(store.drain());
    EXPECT_EQ(textsOf(store), (std::vector<std::string>{"stays"}));
    EXPECT_EQ(fileIdentity(historyFile()), identity);
    EXPECT_EQ(heard, 0u);
}

TEST_F(HistoryStoreTest, DeletingAnEntryTakesEveryCopyAndItsRecording) {
    HistoryStore store(locations());
    const auto twice = storedEntry("twice", "twice.wav");
    files::writeAtomically(recording("twice.wav"), "RIFF");
    files::writeAtomically(recording("other.wav"), "RIFF");
    // The same entry goes in twice, around another: twice, other, twice. One deletion must take
    // both copies and not stop at the first match.
    store.add(twice);
    store.add(storedEntry("other", "other.wav"));
    store.add(twice);
    store.deleteEntry(twice);
    ASSERT_TRUE(store.drain());
    EXPECT_EQ(textsOf(store), (std::vector<std::string>{"other"}));
    EXPECT_EQ(textsInFile(), (std::vector<std::string>{"other"}));
    EXPECT_FALSE(files::fileExists(recording("twice.wav")));
    EXPECT_TRUE(files::fileExists(recording("other.wav")));
}

TEST_F(HistoryStoreTest, DeletingEverythingEmptiesTheRecordingsFolderToo) {
    HistoryStore store(locations());
    store.add(storedEntry("a", "a.wav"));
    files::writeAtomically(recording("a.wav"), "RIFF");
    // deleteAll has to go by what lies in the folder, not by what the entries name: this file, the
    // folder with its contents and the link belong to no entry.
    files::writeAtomically(recording("named by no entry.wav"), "RIFF");
    files::createDirectory(recording("folder"));
    files::writeAtomically(recording("folder/inside.wav"), "RIFF");
    const auto outside = folders.root.write("outside.wav", "RIFF");
    std::filesystem::create_symlink(outside, recording("link.wav"));

    store.deleteAll();
    ASSERT_TRUE(store.drain());
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(textsInFile(), std::vector<std::string>{});
    EXPECT_TRUE(files::contentsOfDirectory(locations().recordingsFolder).empty());
    EXPECT_TRUE(files::fileExists(outside)) << "a link is removed, not what it points to";

    files::removeItem(locations().recordingsFolder);
    store.add(storedEntry("b"));
    store.deleteAll();  // a folder that cannot be listed deletes nothing
    ASSERT_TRUE(store.drain());
    EXPECT_TRUE(store.entries().empty());
}

TEST_F(HistoryStoreTest, OnlyAPlainFileNameIsEverDeletedAndOnlyInsideTheRecordingsFolder) {
    // Both files exist, so a deletion that followed one of the names would show. From the
    // recordings folder, ../outside.wav and sub/../../outside.wav lead to the first and
    // sub/inner.wav to the second.
    const auto outside = folders.root.write("support/outside.wav", "RIFF");
    const auto deeper = folders.root.write("support/Recordings/sub/inner.wav", "RIFF");
    // Joining a folder with an absolute path gives that path alone, and with an empty name or a
    // single dot it still means the folder itself. The last name is 11 characters, a null
    // character and 4 more, hence the length 16; without it the string would end at outside.wav.
    for (const std::string& name :
         {std::string("../outside.wav"), outside.string(), std::string(""), std::string("."),
          std::string(".."), std::string("sub/inner.wav"), std::string("sub/../../outside.wav"),
          std::string("outside.wav\0.wav", 16)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HistoryStore::isPlainFileName(name));
        HistoryStore store(locations());
        const auto named = storedEntry("named", name);
        store.add(named);
        store.deleteEntry(named);
        ASSERT_TRUE(store.drain());
        EXPECT_TRUE(files::fileExists(outside));
        EXPECT_TRUE(files::fileExists(deeper));
        EXPECT_TRUE(files::isDirectory(locations().recordingsFolder));
    }
    // Pushed out of a full history, such a name is kept away from too.
    std::vector<HistoryEntry> full(2000, storedEntry("filler"));
    full.back() = storedEntry("oldest", "../outside.wav");
    files::writeAtomically(historyFile(), HistoryFile::encode(full));
    HistoryStore store(locations());
    store.add(storedEntry("newest"));
    ASSERT_TRUE(store.drain());
    EXPECT_TRUE(files::fileExists(outside));
    EXPECT_TRUE(HistoryStore::isPlainFileName("2024-03-05 14.07.09.wav"));
    // Two leading dots are fine, since the name as a whole is not that of the parent folder.
    EXPECT_TRUE(HistoryStore::isPlainFileName("..wav"));
}

// The history's folder as the store finds it at its start: made for the user alone when it is
// missing, and, where it can neither be made nor opened, so that the store cannot lock it or
// find the writes of the history cut short in it, a notice for the window that says so and why.
struct HistoryFolderCase {
    const char* id;
    // Lays out what stands at the folder's place; answers why the row cannot be laid out here,
    // empty when it was.
    std::function<std::string(const std::filesystem::path& folder, testsupport::ImmutableItems&)>
        lay;
    // Why the history cannot be kept there, none when it can.
    std::optional<std::string> why;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HistoryFolderCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const HistoryFolderCase& row, std::ostream* out) {
    *out << row.id;
}

const std::vector<HistoryFolderCase> kHistoryFolders = {
    {"AMissingFolderIsMadeForTheUserAlone",
     [](const std::filesystem::path&, testsupport::ImmutableItems&) { return std::string(); },
     std::nullopt},
    {"AFolderOfTheUsersIsKept",
     [](const std::filesystem::path& folder, testsupport::ImmutableItems&) {
         // Made with owner-only rights because the test expects 0700 in both rows without a
         // reason. The row shows that such a folder is kept, not that a wider one is narrowed.
         files::createDirectory(folder, true, files::FileProtection::ownerOnly);
         return std::string();
     },
     std::nullopt},
    // As under a data folder on a volume mounted read-only.
    {"AFolderThatCannotBeMade",
     [](const std::filesystem::path& folder, testsupport::ImmutableItems& immutable) {
         // The parent is made and then set immutable, so that making the folder inside it fails
         // with EPERM, whose text the expected reason quotes. Where the attribute cannot be set,
         // the returned text makes the test skip.
         files::createDirectory(folder.parent_path());
         return immutable.add(folder.parent_path())
                    ? std::string()
                    : std::string(
                          "a folder that takes no item in needs the immutable attribute, "
                          "which this process or this file system may not set");
     },
     "that folder cannot be made (Operation not permitted)"},
    {"AFileInTheFoldersPlace",
     [](const std::filesystem::path& folder, testsupport::ImmutableItems&) {
         files::createDirectory(folder.parent_path());
         files::writeAtomically(folder, "notes");
         return std::string();
     },
     "that folder cannot be opened (Not a directory)"},
};

class HistoryFolderTest : public ::testing::TestWithParam<HistoryFolderCase> {
  protected:
    std::filesystem::path folder() const { return folders.root / "data/Talvoro"; }

    testing::StoreTestFolders folders;
    // After the folders, so that it goes first and they can be removed.
    testsupport::ImmutableItems immutable;
};

TEST_P(HistoryFolderTest, AFolderThatCannotBeHadIsNamedWithWhy) {
    const auto& row = GetParam();
    if (const auto reason = row.lay(folder(), immutable); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    platform::log::ScopedLogCapture logs;
    HistoryStore store({folder() / "history.json", folder() / "Recordings"});
    // Rows without a reason finish inside this branch, so the code after it may rely on row.why
    // holding a value.
    if (!row.why) {
        EXPECT_EQ(store.cannotKeepNotice(), std::nullopt);
        EXPECT_EQ(logs.messages("history"), std::vector<std::string>{});
        EXPECT_EQ(testsupport::permissionsOf(folder()), 0700);
        // The history is kept there.
        HistoryEntry entry;
        entry.text = entry.rawText = "Buy oat milk";
        store.add(entry);
        ASSERT_TRUE(store.drain());
        EXPECT_TRUE(files::fileExists(folder() / "history.json"));
        return;
    }
    const std::string notice =
        "Talvoro cannot keep its history in " + folder().string() + ", since " + *row.why + ".";
    EXPECT_EQ(store.cannotKeepNotice(), notice);
    EXPECT_EQ(logs.messages("history"), std::vector<std::string>{notice});
    // Deleting everything does not make the folder one the history can be kept in.
    store.deleteAll();
    EXPECT_EQ(store.cannotKeepNotice(), notice);
}

INSTANTIATE_TEST_SUITE_P(Places, HistoryFolderTest, ::testing::ValuesIn(kHistoryFolders),
                         [](const ::testing::TestParamInfo<HistoryFolderCase>& row) {
                             return std::string(row.param.id);
                         });

}  // namespace
}  // namespace talvoro

// "Delete All History and Recordings…" from the starting states a user meets with an empty list
// (or one that holds only what a write cut short held):
// it is offered whenever a file the history keeps holds a dictation, it leaves no such file
// behind without naming it above the main window's pages, and every place left open to other
// users is named there too, wherever it is.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Desktop/LoginItems/SimulatedLoginItemService.h"
#include "Platform/Desktop/Workspace/SimulatedFileOpener.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/FileNotices.h"
#include "Talvoro/HistoryFile.h"
#include "Talvoro/HistoryPage.h"
#include "Talvoro/HistoryStore.h"
#include "Talvoro/PrivateFiles.h"
#include "Talvoro/SettingsStore.h"
#include "TalvoroTestSupport/RecordingPageController.h"
#include "TalvoroTests/StoreTestFolders.h"
#include "TestSupport/FilePermissions.h"

namespace talvoro::delete_all_tests {
namespace {

namespace fs = std::filesystem;
namespace files = platform::files;
using testsupport::permissionsOf;

// The word every file that holds a dictation holds below.
constexpr const char* kDictatedWord = "Nadia";

// The places of the user's words, in the data folder of the test's own standard folders.
struct Places {
    fs::path data = platform::system::applicationSupportDirectory();
    fs::path talvoro = data / "Talvoro";
    fs::path copying = data / "Talvoro (copying)";
    fs::path former = data / "Quibra";
};

// Writes a file as an earlier version, an interrupted copy or the former application left it:
// 0644, in folders 0755 up to the data folder.
void leave(const Places& places, const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    fs::permissions(file, fs::perms(0644));
    for (auto folder = file.parent_path(); folder != places.data; folder = folder.parent_path()) {
        fs::permissions(folder, fs::perms(0755));
    }
}

std::string historyWithTheWord() {
    HistoryEntry entry;
    entry.text = std::string("Call ") + kDictatedWord + " at noon";
    entry.rawText = entry.text;
    return HistoryFile::encode({entry});
}

const std::string kRecording = std::string("RIFF ") + kDictatedWord;

// A write of the history cut short inside its second entry, after the newest, whole, which
// holds the word and is in no other file.
std::string cutShortWriteWithTheWord() {
    HistoryEntry newest;
    newest.text = std::string("Tell ") + kDictatedWord + " the plan";
    newest.rawText = newest.text;
    HistoryEntry older;
    older.text = "Water the plants";
    older.rawText = older.text;
    const auto whole = HistoryFile::encode({newest, older});
    return whole.substr(0, whole.find(older.text));
}

// Makes the items (files before their folders) immutable, as on a volume that refuses every
// change; answers why it cannot, empty when it did.
std::string refuseChanges(testsupport::ImmutableItems& immutable, std::vector<fs::path> items) {
    for (const auto& item : items) {
        if (!immutable.add(item)) {
            return "an item that refuses changes needs the immutable attribute, which this "
                   "process or this file system may not set";
        }
    }
    return {};
}

struct StartingState {
    // The test's name.
    const char* id;
    // Lays the files out before the stores start; answers why the state cannot be laid out
    // here (the row is then skipped), empty when it was.
    std::function<std::string(const Places&, testsupport::ImmutableItems&)> lay;
    // "Delete All" is offered at the start.
    bool offered;
    // What is named as open to other users at the start, relative to the data folder.
    std::vector<std::string> leftOpen;
    // What "Delete All" cannot remove, relative to the data folder, in the order named.
    std::vector<std::string> leftBehind;
    // How many dictations the list starts with: those that a write cut short held whole.
    std::size_t entries = 0;
};

void PrintTo(const StartingState& state, std::ostream* out) {
    *out << state.id;
}

const std::vector<StartingState> kStartingStates = {
    {"AnEmptyReadableHistoryWithAnUnreadableCopy",
     [](const Places& places, testsupport::ImmutableItems&) {
         files::createDirectory(places.talvoro / "Recordings", true,
                                files::FileProtection::ownerOnly);
         files::writeAtomically(places.talvoro / "history.json", "[]",
                                files::FileProtection::ownerOnly);
         files::writeAtomically(places.talvoro / "history.unreadable.json",
                                std::string("[{\"text\": \"") + kDictatedWord,
                                files::FileProtection::ownerOnly);
         return std::string();
     },
     true,
     {},
     {}},
    {"AHistoryThatCouldNotBeReadWithARecording",
     [](const Places& places, testsupport::ImmutableItems&) {
         files::createDirectory(places.talvoro / "Recordings", true,
                                files::FileProtection::ownerOnly);
         files::writeAtomically(places.talvoro / "history.json",
                                std::string("{\"text\": \"") + kDictatedWord,
                                files::FileProtection::ownerOnly);
         files::writeAtomically(places.talvoro / "Recordings/a.wav", kRecording,
                                files::FileProtection::ownerOnly);
         return std::string();
     },
     true,
     {},
     {}},
    {"AnEmptyHistoryWithAnInterruptedCopy",
     [](const Places& places, testsupport::ImmutableItems&) {
         files::createDirectory(places.talvoro / "Recordings", true,
                                files::FileProtection::ownerOnly);
         leave(places, places.copying / "history.json", historyWithTheWord());
         leave(places, places.copying / "Recordings/a.wav", kRecording);
         return std::string();
     },
     true,
     {},
     {}},
    // The one copy of what could not be read holds the history file, so the write stays, its
    // whole dictation taken into the list.
    {"AHistoryThatCouldNotBeReadWithAWriteCutShort",
     [](const Places& places, testsupport::ImmutableItems&) {
         files::createDirectory(places.talvoro / "Recordings", true,
                                files::FileProtection::ownerOnly);
         files::writeAtomically(places.talvoro / "history.json",
                                std::string("{\"text\": \"") + kDictatedWord,
                                files::FileProtection::ownerOnly);
         files::writeAtomically(places.talvoro / "history.json.tmp-1", cutShortWriteWithTheWord(),
                                files::FileProtection::ownerOnly);
         return std::string();
     },
     true,
     {},
     {},
     1},
    {"AWriteCutShortThatCannotBeRemoved",
     [](const Places& places, testsupport::ImmutableItems& immutable) {
         files::createDirectory(places.talvoro / "Recordings", true,
                                files::FileProtection::ownerOnly);
         files::writeAtomically(places.talvoro / "history.json", "[]",
                                files::FileProtection::ownerOnly);
         files::writeAtomically(places.talvoro / "history.json.tmp-1", cutShortWriteWithTheWord(),
                                files::FileProtection::ownerOnly);
         return refuseChanges(immutable, {places.talvoro / "history.json.tmp-1"});
     },
     true,
     {},
     {"Talvoro/history.json.tmp-1"},
     1},
    {"ARecordingThatCannotBeRemoved",
     [](const Places& places, testsupport::ImmutableItems& immutable) {
         files::createDirectory(places.talvoro / "Recordings", true,
                                files::FileProtection::ownerOnly);
         const auto recording = places.talvoro / "Recordings/kept.wav";
         files::writeAtomically(recording, kRecording, files::FileProtection::ownerOnly);
         if (immutable.add(recording)) {
             return std::string();
         }
         // A folder the process may not write in keeps what it holds, but not from the
         // superuser.
         if (::geteuid() == 0) {
             return std::string(
                 "a recording that cannot be removed needs the immutable "
                 "attribute, which this file system does not keep");
         }
         fs::permissions(recording.parent_path(), fs::perms(0500));
         return std::string();
     },
     true,
     {},
     {"Talvoro/Recordings/kept.wav"}},
    {"AnInterruptedCopyOnAFolderThatRefusesChanges",
     [](const Places& places, testsupport::ImmutableItems& immutable) {
         files::createDirectory(places.talvoro / "Recordings", true,
                                files::FileProtection::ownerOnly);
         leave(places, places.copying / "history.json", historyWithTheWord());
         leave(places, places.copying / "Recordings/a.wav", kRecording);
         return refuseChanges(immutable,
                              {places.copying / "history.json", places.copying / "Recordings/a.wav",
                               places.copying / "Recordings", places.copying});
     },
     true,
     {"Talvoro (copying)", "Talvoro (copying)/history.json", "Talvoro (copying)/Recordings",
      "Talvoro (copying)/Recordings/a.wav"},
     {"Talvoro (copying)"}},
    // "Delete All" leaves the former application's files; what stays open there is named all
    // the same.
    {"TheFormerApplicationsFolderOnAFolderThatRefusesChanges",
     [](const Places& places, testsupport::ImmutableItems& immutable) {
         files::createDirectory(places.talvoro / "Recordings", true,
                                files::FileProtection::ownerOnly);
         leave(places, places.former / "history.json", historyWithTheWord());
         leave(places, places.former / "Copied to Talvoro", "");
         return refuseChanges(immutable, {places.former / "history.json",
                                          places.former / "Copied to Talvoro", places.former});
     },
     false,
     {"Quibra", "Quibra/Copied to Talvoro", "Quibra/history.json"},
     {}},
};

class DeleteAllTest : public ::testing::TestWithParam<StartingState> {
  protected:
    ~DeleteAllTest() override {
        // A folder a state made unwritable is made the user's to empty again.
        std::error_code error;
        for (fs::recursive_directory_iterator entry(places.data, error), end;
             !error && entry != end; entry.increment(error)) {
            if (entry->is_directory(error) && !entry->is_symlink(error)) {
                fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
                error.clear();
            }
        }
    }

    // Every item at the places and below them that other users may open.
    std::vector<fs::path> openItems() const {
        std::vector<fs::path> open;
        for (const auto& place : {places.talvoro, places.copying, places.former}) {
            if (!fs::exists(place)) {
                continue;
            }
            std::vector<fs::path> items{place};
            for (const auto& entry : fs::recursive_directory_iterator(place)) {
                items.push_back(entry.path());
            }
            for (const auto& item : items) {
                if ((permissionsOf(item) & 077) != 0) {
                    open.push_back(item);
                }
            }
        }
        return open;
    }

    // The files of the application's that still hold the dictated word.
    std::vector<fs::path> filesHoldingTheWord() const {
        std::vector<fs::path> holding;
        for (const auto& place : {places.talvoro, places.copying}) {
            if (!fs::exists(place)) {
                continue;
            }
            for (const auto& entry : fs::recursive_directory_iterator(place)) {
                if (entry.is_regular_file() &&
                    files::readContents(entry.path()).find(kDictatedWord) != std::string::npos) {
                    holding.push_back(entry.path());
                }
            }
        }
        return holding;
    }

    std::vector<fs::path> inData(const std::vector<std::string>& items) const {
        std::vector<fs::path> paths;
        for (const auto& item : items) {
            paths.push_back(places.data / item);
        }
        return paths;
    }

    const testsupport::ScopedUmask mask{0022};
    testing::StoreTestFolders folders;
    const Places places;
    // After the folders, so that it goes first and they can be removed.
    testsupport::ImmutableItems immutable;
};

// Whether a notice names the item, itself or by a folder above it in the data folder, which
// stands for everything in it.
bool names(const std::vector<std::string>& notices, const fs::path& item) {
    const Places places;
    for (auto place = item; place != places.data && place.has_relative_path();
         place = place.parent_path()) {
        if (std::any_of(notices.begin(), notices.end(), [&](const std::string& notice) {
                return notice.find(place.string()) != std::string::npos;
            })) {
            return true;
        }
    }
    return false;
}

TEST_P(DeleteAllTest, IsOfferedWhileAFileHoldsADictationAndNamesWhatItCannotRemove) {
    const auto& state = GetParam();
    if (const auto reason = state.lay(places, immutable); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    HistoryStore history(HistoryStore::Locations::standard());
    platform::defaults::UserDefaults defaults =
        platform::defaults::UserDefaults::standard(std::string(AppIdentity::kIdentifier));
    platform::loginitems::SimulatedLoginItemService loginItems;
    const SettingsStore settings(defaults, loginItems);
    FormDrafts drafts{std::make_shared<platform::concurrency::MainQueue>()};
    talvoro::testing::RecordingPageController controller;
    platform::workspace::SimulatedFileOpener opener;
    HistoryPage page(controller, history, drafts, opener, AppPaths::recordings());
    ASSERT_EQ(history.entries().size(), state.entries)
        << "every state starts with an empty list, or only what a write cut short held";

    // Every place left open is named above the pages.
    auto leftOpen = inData(state.leftOpen);
    std::sort(leftOpen.begin(), leftOpen.end());
    auto open = openItems();
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, leftOpen);
    for (const auto& item : open) {
        EXPECT_TRUE(names(fileNotices(settings, history), item)) << item;
    }
    EXPECT_EQ(history.leftOpenNotice().has_value(), !open.empty());
    EXPECT_EQ(page.canDeleteAll(), state.offered);
    page.askToDeleteAll();
    ASSERT_EQ(drafts.confirmDelete.value(), state.offered);
    if (!state.offered) {
        return;
    }

    page.confirmDeleteAll();
    const auto leftBehind = inData(state.leftBehind);
    // Every file that still holds a dictation is named, inside what could not be removed.
    for (const auto& file : filesHoldingTheWord()) {
        EXPECT_TRUE(std::any_of(leftBehind.begin(), leftBehind.end(),
                                [&](const fs::path& item) {
                                    return file == item ||
                                           file.string().starts_with(item.string() + "/");
                                }))
            << file << " holds a dictation and is not named";
    }
    if (leftBehind.empty()) {
        EXPECT_EQ(history.leftBehindNotice(), std::nullopt);
    } else {
        EXPECT_EQ(history.leftBehindNotice(),
                  "Talvoro could not delete these files and folders, which still hold "
                  "dictations: " +
                      PrivateFiles::namedItems(leftBehind) + ".");
    }
    const auto notices = fileNotices(settings, history);
    for (const auto& item : leftBehind) {
        EXPECT_TRUE(names(notices, item)) << item;
    }
    // What was removed is no longer named as open; what stays still is.
    for (const auto& item : leftOpen) {
        EXPECT_EQ(names(notices, item), fs::exists(fs::symlink_status(item))) << item;
    }
    EXPECT_EQ(history.unreadNotice(), std::nullopt);
    // Offered again only while something it could not remove is there.
    EXPECT_EQ(page.canDeleteAll(), !leftBehind.empty());
}

INSTANTIATE_TEST_SUITE_P(StartingStates, DeleteAllTest, ::testing::ValuesIn(kStartingStates),
                         [](const ::testing::TestParamInfo<StartingState>& row) {
                             return std::string(row.param.id);
                         });

// With no home folder, both of the temporary folder's folders of the user's alone may hold a
// history, as a start of an earlier version could leave them; the store keeps one. The other is
// named in the window and the log while it holds a dictation, "Delete All" is offered for it and
// deletes it with the rest, leaving no file that holds a dictation in either folder unnamed.
struct OtherFolderCase {
    const char* id;
    // Lays out the other folder; answers why the row cannot be laid out here, empty when it
    // was.
    std::function<std::string(const fs::path& other, testsupport::ImmutableItems&)> lay;
    // It holds a dictation at the start.
    bool holds;
    // What "Delete All" cannot remove, inside the other folder.
    std::vector<std::string> leftBehind = {};
};

void PrintTo(const OtherFolderCase& row, std::ostream* out) {
    *out << row.id;
}

void put(const fs::path& file, const std::string& bytes) {
    files::createDirectory(file.parent_path(), true, files::FileProtection::ownerOnly);
    files::writeAtomically(file, bytes, files::FileProtection::ownerOnly);
}

const std::vector<OtherFolderCase> kOtherFolders = {
    {"AHistoryWithADictation",
     [](const fs::path& other, testsupport::ImmutableItems&) {
         put(other / "history.json", historyWithTheWord());
         return std::string();
     },
     true},
    {"ARecordingAlone",
     [](const fs::path& other, testsupport::ImmutableItems&) {
         put(other / "history.json", "[]");
         put(other / "Recordings/a.wav", std::string("RIFF ") + kDictatedWord);
         return std::string();
     },
     true},
    {"AHistoryThatCouldNotBeReadWhole",
     [](const fs::path& other, testsupport::ImmutableItems&) {
         put(other / "history.unreadable.json", std::string("[{\"text\": \"") + kDictatedWord);
         return std::string();
     },
     true},
    {"AWriteCutShort",
     [](const fs::path& other, testsupport::ImmutableItems&) {
         const auto whole = historyWithTheWord();
         put(other / "history.json.tmp-1", whole.substr(0, whole.find(kDictatedWord) + 2));
         return std::string();
     },
     true},
    {"AnEmptyHistory",
     [](const fs::path& other, testsupport::ImmutableItems&) {
         put(other / "history.json", "[]");
         files::createDirectory(other / "Recordings", true, files::FileProtection::ownerOnly);
         return std::string();
     },
     false},
    {"ARecordingThatCannotBeRemoved",
     [](const fs::path& other, testsupport::ImmutableItems& immutable) {
         put(other / "history.json", historyWithTheWord());
         put(other / "Recordings/a.wav", std::string("RIFF ") + kDictatedWord);
         return immutable.add(other / "Recordings/a.wav")
                    ? std::string()
                    : std::string(
                          "a recording that cannot be removed needs the immutable "
                          "attribute, which this process or this file system may not set");
     },
     true,
     {"Recordings/a.wav"}},
};

class OtherHistoryTest : public ::testing::TestWithParam<OtherFolderCase> {
  protected:
    fs::path inUse() const { return folders.root / "tmp/Talvoro"; }
    fs::path other() const { return folders.root / "tmp/Talvoro-1000"; }
    HistoryStore::Locations locations() const {
        return {.historyFile = inUse() / "history.json",
                .recordingsFolder = inUse() / "Recordings",
                .interruptedCopy = {},
                .leftOpenBeside = {},
                .otherFolder = other()};
    }

    // The files in either folder that hold the dictated word.
    std::vector<fs::path> filesHoldingTheWord() const {
        std::vector<fs::path> holding;
        for (const auto& folder : {inUse(), other()}) {
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file() &&
                    files::readContents(entry.path()).find(kDictatedWord) != std::string::npos) {
                    holding.push_back(entry.path());
                }
            }
        }
        return holding;
    }

    testing::StoreTestFolders folders;
    // After the folders, so that it goes first and they can be removed.
    testsupport::ImmutableItems immutable;
};

TEST_P(OtherHistoryTest, IsNamedWhileItHoldsADictationAndDeletedWithEverythingElse) {
    const auto& row = GetParam();
    files::createDirectory(inUse() / "Recordings", true, files::FileProtection::ownerOnly);
    files::createDirectory(other(), true, files::FileProtection::ownerOnly);
    if (const auto reason = row.lay(other(), immutable); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    platform::log::ScopedLogCapture logs;
    HistoryStore store(locations());
    ASSERT_TRUE(store.entries().empty());
    const std::string notice = "Another history of yours is in " + other().string() +
                               ", which Talvoro does not show: it keeps your history in " +
                               inUse().string() +
                               ". \"Delete All History and Recordings…\" deletes that one too.";
    EXPECT_EQ(store.otherHistoryNotice(),
              row.holds ? std::optional<std::string>(notice) : std::nullopt);
    EXPECT_EQ(logs.messages("history"),
              row.holds ? std::vector<std::string>{notice} : std::vector<std::string>{});
    EXPECT_EQ(store.keepsDictations(), row.holds) << "Delete All is offered";
    if (!row.holds) {
        return;
    }

    store.deleteAll();
    std::vector<fs::path> leftBehind;
    for (const auto& item : row.leftBehind) {
        leftBehind.push_back(other() / item);
    }
    EXPECT_EQ(filesHoldingTheWord(), leftBehind);
    EXPECT_FALSE(fs::exists(fs::symlink_status(other() / "history.json")))
        << "an emptied history written last would be the one the next start keeps";
    EXPECT_EQ(store.otherHistoryNotice(), std::nullopt);
    EXPECT_EQ(store.leftBehindNotice().has_value(), !leftBehind.empty());
    for (const auto& item : leftBehind) {
        EXPECT_NE(store.leftBehindNotice()->find(item.string()), std::string::npos) << item;
    }
    EXPECT_EQ(store.keepsDictations(), !leftBehind.empty());
}

INSTANTIATE_TEST_SUITE_P(OtherFolders, OtherHistoryTest, ::testing::ValuesIn(kOtherFolders),
                         [](const ::testing::TestParamInfo<OtherFolderCase>& row) {
                             return std::string(row.param.id);
                         });

}  // namespace
}  // namespace talvoro::delete_all_tests

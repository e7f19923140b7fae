// What the user said, kept or configured is theirs alone under any umask: the history, the kept
// recordings and the settings (with the vocabulary) come out 0600 in folders 0700, the shared
// folders above them keep what the umask gave them, and what an earlier version left open is
// narrowed at the next start, which the log says once.

#include "Talvoro/PrivateFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Desktop/LoginItems/SimulatedLoginItemService.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/HistoryFile.h"
#include "Talvoro/HistoryStore.h"
#include "Talvoro/KeptRecordings.h"
#include "Talvoro/SettingsStore.h"
#include "TalvoroTests/StoreTestFolders.h"
#include "TestSupport/FilePermissions.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using platform::defaults::UserDefaults;
using testsupport::permissionsOf;
using testsupport::ScopedUmask;
namespace files = platform::files;
namespace fs = std::filesystem;

// Four digits with a leading zero, the form the tests write their expected modes in: 0777 & ~0022
// comes out as "0755".
std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// Modes are compared as text so that a failure prints "0600"; as a plain number it would show as
// 384.
std::string permissionsText(const fs::path& path) {
    return octal(permissionsOf(path));
}

HistoryEntry dictation(std::string text) {
    HistoryEntry entry;
    // The copy must come before the move on the next line, after which the value of `text` is
    // unspecified.
    entry.rawText = text;
    entry.text = std::move(text);
    entry.appName = "Mail";
    entry.model = "v3";
    return entry;
}

// Sets an item's permissions as an earlier version would have left them.
void leaveOpen(const fs::path& path, mode_t mode) {
    // Replaces the mode outright. The umask has no part in this, so 0644 stays 0644 even under
    // 0077.
    fs::permissions(path, fs::perms(mode));
}

// Under 0022 a plainly created file is 0644 and a folder 0755, so private modes have to be set by
// the stores. Under 0077 new items are private anyway, and the test shows instead that the shared
// folders are not widened.
const mode_t kUmasks[] = {0022, 0077};

TEST(PrivateFilesTest, WhatTheUserSaidKeptOrConfiguredIsTheirsAloneUnderAnyUmask) {
    for (const mode_t umask : kUmasks) {
        SCOPED_TRACE("umask " + octal(umask));
        const ScopedUmask mask(umask);
        // The standard folders are made under the umask, as the desktop makes them.
        testing::StoreTestFolders folders;
        platform::log::ScopedLogCapture logs;
        const auto clock = std::make_shared<platform::time::ManualClock>();
        {
            // This inner scope ends the stores before the shared folders and the log are checked,
            // so whatever they do on destruction is covered too.
            HistoryStore history(HistoryStore::Locations::standard());
            KeptRecordings recordings(AppPaths::recordings(), clock);
            auto entry = dictation("Call Nadia at noon");
            entry.recordingFile = recordings.save(std::vector<float>(1600, 0.25F));
            history.add(entry);
            // Both stores are drained before any mode is read, as the checks below need the
            // history and the recording on disk.
            ASSERT_TRUE(recordings.drain());
            ASSERT_TRUE(history.drain());

            UserDefaults defaults = UserDefaults::standard(std::string(AppIdentity::kIdentifier));
            platform::loginitems::SimulatedLoginItemService loginItems;
            SettingsStore settings(defaults, loginItems);
            auto changed = settings.value();
            changed.playSounds = false;
            settings.setValue(changed);
            ASSERT_TRUE(files::fileExists(defaults.filePath()));
            EXPECT_EQ(permissionsText(defaults.filePath()), "0600") << "after a settings change";
            // A second write, over a file that now exists. Replacing a file can bring back the
            // mode the umask gives, so the mode is checked again after it.
            changed.vocabulary.emplace_back("Nadia", std::vector<std::string>{"nadya"}, false);
            settings.setValue(changed);
            EXPECT_EQ(permissionsText(defaults.filePath()), "0600") << "after a vocabulary change";
            EXPECT_EQ(permissionsText(defaults.filePath().parent_path()), "0700");

            const auto recording = AppPaths::recordings() / *entry.recordingFile;
            for (const auto& file : {AppPaths::history(), recording}) {
                SCOPED_TRACE(file.string());
                ASSERT_TRUE(files::fileExists(file));
                EXPECT_EQ(permissionsText(file), "0600");
            }
            for (const auto& folder : {AppPaths::support(), AppPaths::recordings()}) {
                SCOPED_TRACE(folder.string());
                EXPECT_EQ(permissionsText(folder), "0700");
            }
        }
        // The folders others share keep what the umask gave them.
        const auto shared = octal(0777 & ~umask);
        EXPECT_EQ(permissionsText(platform::system::applicationSupportDirectory()), shared);
        EXPECT_EQ(permissionsText(platform::system::userDefaultsDirectory()), shared);
        EXPECT_EQ(logs.messages(PrivateFiles::kLogCategory), std::vector<std::string>{})
            << "nothing was open, so nothing is said";
    }
}

// Lays out files with open modes, then starts the stores twice on the same folders. The first
// start must narrow everything; the second must find nothing left to narrow and so add nothing to
// the log.
TEST(PrivateFilesTest, WhatAnEarlierVersionLeftOpenIsNarrowedAtTheNextStartAndSaidOnce) {
    for (const mode_t umask : kUmasks) {
        SCOPED_TRACE("umask " + octal(umask));
        const ScopedUmask mask(umask);
        testing::StoreTestFolders folders;
        const auto support = platform::system::applicationSupportDirectory() / "Talvoro";
        const auto history = support / "history.json";
        const auto recording = support / "Recordings/earlier.wav";
        // The root's write takes a path relative to the root. lexically_relative works on the
        // path's text alone, so the file need not exist yet.
        folders.root.write(history.lexically_relative(folders.root.path()).string(), "[]");
        folders.root.write(recording.lexically_relative(folders.root.path()).string(), "RIFF");
        const auto settingsFolder = UserDefaults::folder();
        const auto settingsFile =
            UserDefaults::standard(std::string(AppIdentity::kIdentifier)).filePath();
        folders.root.write(settingsFile.lexically_relative(folders.root.path()).string(), "{}");
        // The modes are set by hand because under umask 0077 the items just written would already
        // be private, and there would be nothing to narrow.
        for (const auto& folder : {support, support / "Recordings", settingsFolder}) {
            leaveOpen(folder, 0755);
        }
        for (const auto& file : {history, recording, settingsFile}) {
            leaveOpen(file, 0644);
        }

        platform::log::ScopedLogCapture logs;
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            // Each turn builds the stores and destroys them at its end, as a start and a quit
            // would. The added entry makes the history be written again, and that write must leave
            // it private as well.
            HistoryStore store(HistoryStore::Locations::standard());
            store.add(dictation("start " + std::to_string(start)));
            ASSERT_TRUE(store.drain());
            UserDefaults defaults = UserDefaults::standard(std::string(AppIdentity::kIdentifier));
            platform::loginitems::SimulatedLoginItemService loginItems;
            SettingsStore settings(defaults, loginItems);
        }
        for (const auto& file : {history, recording, settingsFile}) {
            SCOPED_TRACE(file.string());
            EXPECT_EQ(permissionsText(file), "0600");
        }
        for (const auto& folder : {support, support / "Recordings", settingsFolder}) {
            SCOPED_TRACE(folder.string());
            EXPECT_EQ(permissionsText(folder), "0700");
        }
        // One line for the history's places and one for the settings', at the first start only.
        const auto said = logs.messages(PrivateFiles::kLogCategory);
        // Counted after both starts, so two lines in all mean that the second start said nothing.
        // It stops the test on failure because the lines are indexed next.
        ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
        // The four are the support folder, history.json, Recordings and earlier.wav. This line
        // comes first because the history store is built before the settings store.
        EXPECT_NE(said[0].find("4 files and folders"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(support.string()), std::string::npos) << said[0];
        // The two are the settings folder and the settings file in it.
        EXPECT_NE(said[1].find("2 files and folders"), std::string::npos) << said[1];
        EXPECT_NE(said[1].find(settingsFolder.string()), std::string::npos) << said[1];
    }
}

TEST(PrivateFilesTest, TheFormerApplicationsHistoryIsCopiedForTheUserAloneAndNarrowedWhereItIs) {
    const ScopedUmask mask(0022);
    testing::StoreTestFolders folders;
    const auto root = folders.root / "support";
    const auto former = folders.root.write("support/Quibra/history.json", "[]");
    folders.root.write("support/Quibra/Recordings/a.wav", "RIFF");
    const auto talvoro = AppPaths::prepareSupportFolder(root);
    // One call accounts for every row: the copy is private, the source is narrowed in place, and
    // the root that holds both folders keeps the 0755 that umask 0022 gave it.
    for (const auto& [item, mode] :
         std::vector<std::pair<fs::path, const char*>>{{talvoro, "0700"},
                                                       {talvoro / "history.json", "0600"},
                                                       {talvoro / "Recordings", "0700"},
                                                       {talvoro / "Recordings/a.wav", "0600"},
                                                       {former, "0600"},
                                                       {root / "Quibra", "0700"},
                                                       {root, "0755"}}) {
        SCOPED_TRACE(item.string());
        EXPECT_EQ(permissionsText(item), mode);
    }
    EXPECT_EQ(files::readContents(former), "[]") << "left where it is";
}

TEST(PrivateFilesTest, NarrowingSkipsWhatIsMissingAndDoesNotFollowLinks) {
    const ScopedUmask mask(0022);
    testsupport::TemporaryDirectory folder;
    const auto outside = folder.write("outside/notes.txt", "shared");
    folder.write("place/own.txt", "mine");
    fs::create_directory_symlink(folder / "outside", folder / "place/link");
    platform::log::ScopedLogCapture logs;
    // The missing place adds nothing and the link inside "place" is not counted, which leaves
    // "place" itself and own.txt.
    EXPECT_EQ(PrivateFiles::narrow({folder / "missing", folder / "place"}), 2u)
        << "the folder and its file";
    EXPECT_EQ(permissionsText(folder / "place"), "0700");
    EXPECT_EQ(permissionsText(folder / "place/own.txt"), "0600");
    // Changing the mode through a link's path changes its target. A link treated like any other
    // item would show up here as a changed "outside" folder, and a walk through it as a changed
    // notes.txt.
    EXPECT_EQ(permissionsText(outside), "0644");
    EXPECT_EQ(permissionsText(folder / "outside"), "0755");
    EXPECT_EQ(logs.messages(PrivateFiles::kLogCategory),
              std::vector<std::string>{
                  "Made 2 files and folders that other users could open readable by this user "
                  "alone: " +
                  (folder / "place").string()});
    // The result counts items changed, not items visited. With everything already private it is 0,
    // and the log still holds only the earlier line.
    EXPECT_EQ(PrivateFiles::narrow({folder / "place"}), 0u);
    EXPECT_EQ(logs.messages(PrivateFiles::kLogCategory).size(), 1u);
}

// The word every file holding the user's words holds in the table below.
constexpr const char* kDictatedWord = "Nadia";

// Every item at the place and below it, the place's own link followed, with its permissions.
std::vector<std::pair<fs::path, mode_t>> itemsAt(const fs::path& place) {
    std::vector<std::pair<fs::path, mode_t>> items;
    // A missing place gives an empty list, so callers can ask for places that a starting state
    // never laid. exists follows links, so a link to nothing counts as missing too.
    if (!fs::exists(place)) {
        return items;
    }
    // canonical resolves the link, so the mode is that of the folder behind it, while the path
    // stays the one asked for. The callers rely on that to recognise the place.
    items.emplace_back(place, permissionsOf(fs::canonical(place)));
    // Opening the place follows its own link, but links to folders met further down are listed
    // without being entered.
    for (const auto& entry : fs::recursive_directory_iterator(place)) {
        items.emplace_back(entry.path(), permissionsOf(entry.path()));
    }
    return items;
}

// The places the starting states below leave the user's words in.
struct WordPlaces {
    // Has to stay the first member: members are initialised in the order they are declared, and
    // the next three are built from this one.
    fs::path data;
    fs::path talvoro;
    fs::path copying;
    fs::path former;
    fs::path settings;

    // The platform's folders are read at construction, so build this only after StoreTestFolders;
    // the paths then lie in the test's own folder.
    WordPlaces()
        : data(platform::system::applicationSupportDirectory()),
          talvoro(data / "Talvoro"),
          copying(data / "Talvoro (copying)"),
          former(data / "Quibra"),
          settings(UserDefaults::folder()) {}
};

// Writes a file as an earlier version or the former application left it: 0644, in folders
// 0755.
void leaveFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are written before
    // the mode is set.
    std::ofstream(file, std::ios::binary) << bytes;
    leaveOpen(file, 0644);
    // Opens each folder from the file upwards and stops below a folder with one of these three
    // names. For share/Talvoro/Recordings/a.wav it opens Recordings and Talvoro and leaves share
    // alone. The file must lie under one of them, as nothing else ends the walk.
    for (auto folder = file.parent_path();
         folder.filename() != "share" && folder.filename() != "user-defaults" &&
         folder.filename() != "elsewhere";
         folder = folder.parent_path()) {
        leaveOpen(folder, 0755);
    }
}

// The same bytes at every call, so that a file can be compared with them.
const std::string& historyWithTheWord() {
    static const std::string bytes =
        HistoryFile::encode({dictation(std::string("Call ") + kDictatedWord + " at noon")});
    return bytes;
}

// One row of the table. An empty `unchangeable` means that everything must be narrowed and neither
// store may give a notice; an item listed there must stay open and be named in both the log and
// the history's notice.
struct StartingState {
    // The test's name.
    const char* id;
    // A function rather than a list of files, because the table is built before any test has its
    // folders. The test calls it once they exist.
    std::function<void(const WordPlaces&)> lay;
    // Items the program cannot change, relative to the data folder: another account's, which
    // only the superuser may make.
    std::vector<std::string> unchangeable;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; without it the row
// would be dumped as raw bytes.
void PrintTo(const StartingState& state, std::ostream* out) {
    *out << state.id;
}

// Not real audio: the word is in it so that a recording left behind is found by the same text
// search as a history file.
const std::string kRecordingWithTheWord = std::string("RIFF ") + kDictatedWord;

const std::vector<StartingState> kStartingStates = {
    {"TheFormerApplicationsFolderOpenInOpenFolders",
     [](const WordPlaces& places) {
         leaveFile(places.former / "history.json", historyWithTheWord());
         leaveFile(places.former / "Recordings/a.wav", kRecordingWithTheWord);
         // Neither file is the one the settings store uses, so they come out private only if the
         // whole settings folder is narrowed.
         leaveFile(places.settings / "com.ulvard.quibra.json", "{}");
         leaveFile(places.settings / "com.ostrelbimna.quibra.json", "{}");
     },
     {}},
    {"TalvorosFolderALinkToAnOpenFolderElsewhere",
     [](const WordPlaces& places) {
         const auto elsewhere = places.data.parent_path() / "elsewhere/Talvoro";
         leaveFile(elsewhere / "history.json", historyWithTheWord());
         leaveFile(elsewhere / "Recordings/a.wav", kRecordingWithTheWord);
         // Here the place itself is the link, and the folder behind it must be narrowed, unlike a
         // link found inside a place, which is left alone.
         fs::create_directory_symlink(elsewhere, places.talvoro);
     },
     {}},
    {"AnUnreadableCopyAndAnInterruptedCopy",
     [](const WordPlaces& places) {
         leaveFile(places.talvoro / "history.json", historyWithTheWord());
         // The text breaks off inside a string, so it does not parse as JSON, yet it still holds
         // the word and has to go with Delete All.
         leaveFile(places.talvoro / "history.unreadable.json",
                   std::string("[{\"text\": \"") + kDictatedWord);
         leaveFile(places.copying / "history.json", historyWithTheWord());
         leaveFile(places.copying / "Recordings/a.wav", kRecordingWithTheWord);
         // Only the mode of this file is checked. The search after Delete All does not look in the
         // settings folder.
         leaveFile(places.settings / "settings.v1.unreadable.json", kDictatedWord);
     },
     {}},
    {"AnItemTheProgramCannotChange",
     [](const WordPlaces& places) {
         leaveFile(places.talvoro / "history.json", historyWithTheWord());
         leaveFile(places.talvoro / "Recordings/theirs.wav", kRecordingWithTheWord);
         // A failure here returns from this lambda only, not from the test that called it, though
         // the test is still marked as failed.
         ASSERT_TRUE(testsupport::giveToAnotherAccount(places.talvoro / "Recordings/theirs.wav"));
     },
     {"Talvoro/Recordings/theirs.wav"}},
};

class EveryFileOfTheUsersWordsTest : public ::testing::TestWithParam<StartingState> {};

// Lays one state, starts both stores on it, and compares every mode found with what the state
// allows. Then it deletes all and searches the remaining files for the dictated word.
TEST_P(EveryFileOfTheUsersWordsTest, IsTheirsAloneOrNamedAtTheNextStartAndDeleteAllLeavesNone) {
    const auto& state = GetParam();
    if (!state.unchangeable.empty()) {
        // A trial on a throwaway file decides whether the state can be laid at all, before the
        // umask or the folders are touched. Ordinary accounts may not give files away, so the test
        // is skipped for them.
        testsupport::TemporaryDirectory probe;
        if (!testsupport::giveToAnotherAccount(probe.write("probe", ""))) {
            GTEST_SKIP() << "this process may not give items to another account";
        }
    }
    const ScopedUmask mask(0022);
    testing::StoreTestFolders folders;
    const WordPlaces places;
    state.lay(places);
    std::vector<fs::path> unchangeable;
    for (const auto& item : state.unchangeable) {
        unchangeable.push_back(places.data / item);
    }

    platform::log::ScopedLogCapture logs;
    // Building the stores is the whole start. Nothing is added or drained before the modes are
    // read, so construction alone must have done the narrowing.
    HistoryStore history(HistoryStore::Locations::standard());
    UserDefaults defaults = UserDefaults::standard(std::string(AppIdentity::kIdentifier));
    platform::loginitems::SimulatedLoginItemService loginItems;
    const SettingsStore settings(defaults, loginItems);

    // Every file 0600 and every folder 0700, or named as left open.
    std::vector<fs::path> open;
    for (const auto& place : {places.talvoro, places.copying, places.former, places.settings}) {
        for (const auto& [item, mode] : itemsAt(place)) {
            // is_directory looks through links, so the second test is needed to keep a linked
            // folder from counting as a folder.
            const bool isFolder = fs::is_directory(item) && !fs::is_symlink(item);
            if (fs::is_symlink(item) && item != places.talvoro) {
                continue;
            }
            // When Talvoro's folder is a link, isFolder is false, but itemsAt gave the mode of the
            // folder behind it, so 0700 is still what is expected.
            if (mode != (isFolder || item == places.talvoro ? 0700 : 0600)) {
                open.push_back(item);
            }
        }
    }
    // Vectors compare in order, and a directory walk has no fixed order. This holds for at most
    // one unchangeable item; a state with more would need both sides sorted.
    EXPECT_EQ(open, unchangeable);
    const auto said = logs.messages(PrivateFiles::kLogCategory);
    for (const auto& item : unchangeable) {
        SCOPED_TRACE(item.string());
        EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& line) {
            return line.starts_with("Could not make 1 file or folder") &&
                   line.find(item.string()) != std::string::npos;
        })) << ::testing::PrintToString(said);
        // Must stop the test when there is no notice, since the next line dereferences it.
        ASSERT_TRUE(history.leftOpenNotice());
        EXPECT_NE(history.leftOpenNotice()->find(item.string()), std::string::npos)
            << *history.leftOpenNotice();
    }
    if (unchangeable.empty()) {
        EXPECT_EQ(history.leftOpenNotice(), std::nullopt);
        EXPECT_EQ(settings.leftOpenNotice(), std::nullopt);
    }
    // The former application's files are narrowed where they are, never moved or deleted.
    if (fs::exists(places.former)) {
        EXPECT_EQ(files::readContents(places.former / "history.json"), historyWithTheWord());
        EXPECT_EQ(files::readContents(places.former / "Recordings/a.wav"), kRecordingWithTheWord);
    }

    history.deleteAll();
    ASSERT_TRUE(history.drain());
    std::vector<fs::path> holdingTheWord;
    // The former folder is left out because its files have just been required to keep their
    // contents. The recording of another account must be gone as well: removing a file depends on
    // the rights to its folder, not on who owns it.
    for (const auto& place : {places.talvoro, places.copying}) {
        for (const auto& [item, mode] : itemsAt(place)) {
            if (fs::is_regular_file(item) &&
                files::readContents(item).find(kDictatedWord) != std::string::npos) {
                holdingTheWord.push_back(item);
            }
        }
    }
    EXPECT_EQ(holdingTheWord, std::vector<fs::path>{}) << "after Delete All";
}

INSTANTIATE_TEST_SUITE_P(StartingStates, EveryFileOfTheUsersWordsTest,
                         ::testing::ValuesIn(kStartingStates),
                         [](const ::testing::TestParamInfo<StartingState>& row) {
                             // GoogleTest takes only letters, digits and underscores here, and
                             // each id must be unique within the suite.
                             return std::string(row.param.id);
                         });

}  // namespace
}  // namespace talvoro

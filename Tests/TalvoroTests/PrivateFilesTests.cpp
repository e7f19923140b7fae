// What the user said, kept or configured is theirs alone under any umask: the history, the kept
// recordings and the settings (with the vocabulary) come out 0600 in folders 0700, the shared
// folders above them keep what the umask gave them, and what an earlier version left open is
// narrowed at the next start, which the log says once.

#include "Talvoro/PrivateFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

std::string permissionsText(const fs::path& path) {
    return octal(permissionsOf(path));
}

HistoryEntry dictation(std::string text) {
    HistoryEntry entry;
    entry.rawText = text;
    entry.text = std::move(text);
    entry.appName = "Mail";
    entry.model = "v3";
    return entry;
}

// Sets an item's permissions as an earlier version would have left them.
void leaveOpen(const fs::path& path, mode_t mode) {
    fs::permissions(path, fs::perms(mode));
}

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
            HistoryStore history(HistoryStore::Locations::standard());
            KeptRecordings recordings(AppPaths::recordings(), clock);
            auto entry = dictation("Call Nadia at noon");
            entry.recordingFile = recordings.save(std::vector<float>(1600, 0.25F));
            history.add(entry);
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

TEST(PrivateFilesTest, WhatAnEarlierVersionLeftOpenIsNarrowedAtTheNextStartAndSaidOnce) {
    for (const mode_t umask : kUmasks) {
        SCOPED_TRACE("umask " + octal(umask));
        const ScopedUmask mask(umask);
        testing::StoreTestFolders folders;
        const auto support = platform::system::applicationSupportDirectory() / "Talvoro";
        const auto history = support / "history.json";
        const auto recording = support / "Recordings/earlier.wav";
        folders.root.write(history.lexically_relative(folders.root.path()).string(), "[]");
        folders.root.write(recording.lexically_relative(folders.root.path()).string(), "RIFF");
        const auto settingsFolder = UserDefaults::folder();
        const auto settingsFile =
            UserDefaults::standard(std::string(AppIdentity::kIdentifier)).filePath();
        folders.root.write(settingsFile.lexically_relative(folders.root.path()).string(), "{}");
        for (const auto& folder : {support, support / "Recordings", settingsFolder}) {
            leaveOpen(folder, 0755);
        }
        for (const auto& file : {history, recording, settingsFile}) {
            leaveOpen(file, 0644);
        }

        platform::log::ScopedLogCapture logs;
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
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
        ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
        EXPECT_NE(said[0].find("4 files and folders"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(support.string()), std::string::npos) << said[0];
        EXPECT_NE(said[1].find("2 files and folders"), std::string::npos) << said[1];
        EXPECT_NE(said[1].find(settingsFolder.string()), std::string::npos) << said[1];
    }
}

TEST(PrivateFilesTest, TheFormerApplicationsHistoryIsCopiedForTheUserAloneAndLeftAsItWas) {
    const ScopedUmask mask(0022);
    testing::StoreTestFolders folders;
    const auto root = folders.root / "support";
    const auto former = folders.root.write("support/Quibra/history.json", "[]");
    folders.root.write("support/Quibra/Recordings/a.wav", "RIFF");
    const auto talvoro = AppPaths::prepareSupportFolder(root);
    for (const auto& [item, mode] :
         std::vector<std::pair<fs::path, const char*>>{{talvoro, "0700"},
                                                       {talvoro / "history.json", "0600"},
                                                       {talvoro / "Recordings", "0700"},
                                                       {talvoro / "Recordings/a.wav", "0600"},
                                                       {former, "0644"},
                                                       {root / "Quibra", "0755"},
                                                       {root, "0755"}}) {
        SCOPED_TRACE(item.string());
        EXPECT_EQ(permissionsText(item), mode);
    }
}

TEST(PrivateFilesTest, NarrowingSkipsWhatIsMissingAndDoesNotFollowLinks) {
    const ScopedUmask mask(0022);
    testsupport::TemporaryDirectory folder;
    const auto outside = folder.write("outside/notes.txt", "shared");
    folder.write("place/own.txt", "mine");
    fs::create_directory_symlink(folder / "outside", folder / "place/link");
    platform::log::ScopedLogCapture logs;
    EXPECT_EQ(PrivateFiles::narrow({folder / "missing", folder / "place"}), 2u)
        << "the folder and its file";
    EXPECT_EQ(permissionsText(folder / "place"), "0700");
    EXPECT_EQ(permissionsText(folder / "place/own.txt"), "0600");
    EXPECT_EQ(permissionsText(outside), "0644");
    EXPECT_EQ(permissionsText(folder / "outside"), "0755");
    EXPECT_EQ(logs.messages(PrivateFiles::kLogCategory),
              std::vector<std::string>{
                  "Made 2 files and folders that other users could open readable by this user "
                  "alone: " +
                  (folder / "place").string()});
    EXPECT_EQ(PrivateFiles::narrow({folder / "place"}), 0u);
    EXPECT_EQ(logs.messages(PrivateFiles::kLogCategory).size(), 1u);
}

}  // namespace
}  // namespace talvoro

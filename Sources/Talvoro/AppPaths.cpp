#include "Talvoro/AppPaths.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Files/OwnerOnly.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/PrivateFiles.h"

namespace talvoro {

namespace {

namespace files = platform::files;

constexpr const char* kFolderName = "Talvoro";
constexpr const char* kFormerFolderName = "Quibra";
constexpr const char* kCopyingFolderName = "Talvoro (copying)";
constexpr const char* kCopiedMarkerName = "Copied to Talvoro";

// The application's folder in the temporary folder, for when there is no home folder at all,
// and why it cannot be used when it cannot: every account may make items there, so a "Talvoro"
// made by another account first, or left open to others, is not used, and the user's own
// "Talvoro-<user id>" is used instead, found again at every start.
struct TemporarySupport {
    std::filesystem::path folder;
    std::filesystem::path other;
    std::optional<std::string> refusal;
};

// Of the temporary folder's two, the other than `inUse` when it is the user's alone too; empty
// otherwise. Nothing is made or changed.
std::filesystem::path otherTemporaryFolder(const std::filesystem::path& temporary,
                                           const std::filesystem::path& inUse) {
    for (auto& folder : files::ownFoldersIn(temporary, kFolderName)) {
        if (folder != inUse) {
            return folder;
        }
    }
    return {};
}

TemporarySupport temporarySupportFolder() {
    const auto temporary = platform::system::temporaryDirectory();
    const auto named = temporary / kFolderName;
    try {
        auto folder = AppPaths::temporarySupportFolder(temporary);
        auto other = otherTemporaryFolder(temporary, folder);
        return {.folder = std::move(folder), .other = std::move(other), .refusal = std::nullopt};
    } catch (const platform::Error& failure) {
        // Nothing is made or written in a folder that is not the user's alone.
        return {.folder = failure.filePath().value_or(named),
                .other = {},
                .refusal =
                    "There is no home folder, and Talvoro has no folder of this user's "
                    "alone in " +
                    temporary.string() + " to keep the history in (" +
                    failure.localizedDescription() + "), so it does not start."};
    }
}

// The application's folder, the folder an interrupted copy of the former application's history
// is left in (none in the temporary folder, where nothing is copied from), and what could not be
// made the user's alone beside them.
struct SupportFolders {
    std::filesystem::path support;
    std::filesystem::path other;
    std::filesystem::path interruptedCopy;
    std::vector<std::filesystem::path> leftOpenBeside;
    std::optional<std::string> refusal;
};

SupportFolders supportFolders() {
    std::filesystem::path data;
    try {
        data = platform::system::applicationSupportDirectory();
    } catch (const std::runtime_error&) {
        // No home folder at all: the application still runs, keeping its files where the
        // system keeps temporary ones. A "Quibra" there is no folder of the user's former
        // application, and would be no place to copy from.
        auto temporary = temporarySupportFolder();
        return {.support = std::move(temporary.folder),
                .other = std::move(temporary.other),
                .interruptedCopy = {},
                .leftOpenBeside = {},
                .refusal = std::move(temporary.refusal)};
    }
    SupportFolders folders;
    folders.support = AppPaths::prepareSupportFolder(data, &folders.leftOpenBeside);
    folders.interruptedCopy = data / kCopyingFolderName;
    return folders;
}

// Copies the former application's folder into place. Any failure ends it quietly.
void copyFormerFolder(const std::filesystem::path& former, const std::filesystem::path& copying,
                      const std::filesystem::path& folder) {
    try {
        files::removeItemIfPresent(copying);
    } catch (const platform::Error&) {
    }
    try {
        files::copyItem(former, copying);
        // The copy takes the former folder's permissions; it is the user's alone before it
        // becomes the application's folder.
        PrivateFiles::narrow({copying});
        files::moveItem(copying, folder);
    } catch (const platform::Error&) {
        return;
    }
    files::createFile(former / kCopiedMarkerName);
}

// The places as worked out under one state of the standard folders.
struct WorkedOutPlaces {
    std::uint64_t generation = 0;
    std::filesystem::path support;
    std::filesystem::path other;
    std::optional<std::filesystem::path> recordings;
    std::filesystem::path history;
    std::filesystem::path interruptedCopy;
    std::vector<std::filesystem::path> leftOpenBeside;
    std::optional<std::string> refusal;
};

struct PlacesRecord {
    std::mutex mutex;
    // Every set of places ever worked out, the current one last. Earlier ones are kept because
    // callers hold references to their paths; only tests, which begin and end
    // standard-folders overrides, ever add more than one.
    std::list<WorkedOutPlaces> all;
};

// Made on first use and never destroyed, so that references stay valid while the process
// ends, whichever thread still holds one.
PlacesRecord& placesRecord() {
    static auto* const record = new PlacesRecord;
    return *record;
}

// The places for the current state of the standard folders, worked out on first use. Call with
// the record's mutex held.
WorkedOutPlaces& currentPlaces(PlacesRecord& record) {
    const auto generation = platform::system::standardFoldersGeneration();
    if (record.all.empty() || record.all.back().generation != generation) {
        auto folders = supportFolders();
        auto history = folders.support / "history.json";
        record.all.push_back({.generation = generation,
                              .support = std::move(folders.support),
                              .other = std::move(folders.other),
                              .recordings = std::nullopt,
                              .history = std::move(history),
                              .interruptedCopy = std::move(folders.interruptedCopy),
                              .leftOpenBeside = std::move(folders.leftOpenBeside),
                              .refusal = std::move(folders.refusal)});
    }
    return record.all.back();
}

}  // namespace

std::filesystem::path AppPaths::temporarySupportFolder(const std::filesystem::path& temporary) {
    const auto named = temporary / kFolderName;
    // The one whose history was written last, among those that hold one.
    std::optional<std::filesystem::path> holding;
    platform::time::Clock::TimePoint written{};
    for (const auto& folder : files::ownFoldersIn(temporary, kFolderName)) {
        try {
            const auto history = files::attributesOfItem(folder / "history.json");
            if (history.type == files::FileType::regular &&
                (!holding || history.modificationDate > written)) {
                holding = folder;
                written = history.modificationDate;
            }
        } catch (const platform::Error&) {
        }
    }
    auto folder = holding ? *holding : files::ownFolderIn(temporary, kFolderName);
    if (folder != named) {
        // Nothing at "Talvoro" now, or a folder of the user's alone that holds no history.
        std::error_code error;
        const auto own = files::ownFoldersIn(temporary, kFolderName);
        const bool namedIsFree =
            !std::filesystem::exists(std::filesystem::symlink_status(named, error)) ||
            std::find(own.begin(), own.end(), named) != own.end();
        platform::log::Logger(std::string(AppIdentity::kIdentifier),
                              std::string(PrivateFiles::kLogCategory))
            .log(platform::log::LogType::defaultType,
                 namedIsFree
                     ? "Keeping the history and recordings in " + folder.string() +
                           ", which holds them since an earlier start, rather than in " +
                           named.string()
                     : "Keeping the history and recordings in " + folder.string() + ", since " +
                           named.string() + " is not a folder of this user's alone");
    }
    return folder;
}

std::filesystem::path AppPaths::prepareSupportFolder(
    const std::filesystem::path& applicationSupport, std::vector<std::filesystem::path>* leftOpen) {
    const auto folder = applicationSupport / kFolderName;
    const auto former = applicationSupport / kFormerFolderName;
    if (!files::fileExists(folder) && files::fileExists(former) &&
        !files::fileExists(former / kCopiedMarkerName)) {
        copyFormerFolder(former, applicationSupport / kCopyingFolderName, folder);
    }
    // What a failed copy left, now or at an earlier start, holds the user's history too, and so
    // does the former application's folder, which is narrowed where it is and never moved.
    auto narrowed = PrivateFiles::narrowPlaces({applicationSupport / kCopyingFolderName, former});
    if (leftOpen != nullptr) {
        *leftOpen = std::move(narrowed.leftOpen);
    }
    try {
        files::createDirectory(folder, true, files::FileProtection::ownerOnly);
    } catch (const platform::Error&) {
    }
    return folder;
}

const std::filesystem::path& AppPaths::support() {
    auto& record = placesRecord();
    const std::lock_guard lock(record.mutex);
    return currentPlaces(record).support;
}

const std::filesystem::path& AppPaths::otherFolder() {
    auto& record = placesRecord();
    const std::lock_guard lock(record.mutex);
    return currentPlaces(record).other;
}

const std::filesystem::path& AppPaths::recordings() {
    auto& record = placesRecord();
    const std::lock_guard lock(record.mutex);
    auto& places = currentPlaces(record);
    if (!places.recordings) {
        auto recordings = places.support / "Recordings";
        try {
            // Nothing is made in a folder that is not the user's alone.
            if (!places.refusal) {
                files::createDirectory(recordings, true, files::FileProtection::ownerOnly);
            }
        } catch (const platform::Error&) {
        }
        places.recordings = std::move(recordings);
    }
    return *places.recordings;
}

const std::filesystem::path& AppPaths::history() {
    auto& record = placesRecord();
    const std::lock_guard lock(record.mutex);
    return currentPlaces(record).history;
}

const std::filesystem::path& AppPaths::interruptedCopy() {
    auto& record = placesRecord();
    const std::lock_guard lock(record.mutex);
    return currentPlaces(record).interruptedCopy;
}

const std::vector<std::filesystem::path>& AppPaths::leftOpenBeside() {
    auto& record = placesRecord();
    const std::lock_guard lock(record.mutex);
    return currentPlaces(record).leftOpenBeside;
}

const std::optional<std::string>& AppPaths::supportRefusal() {
    auto& record = placesRecord();
    const std::lock_guard lock(record.mutex);
    return currentPlaces(record).refusal;
}

}  // namespace talvoro

#include "Talvoro/AppPaths.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Talvoro/PrivateFiles.h"

namespace talvoro {

namespace {

namespace files = platform::files;

constexpr const char* kFolderName = "Talvoro";
constexpr const char* kFormerFolderName = "Quibra";
constexpr const char* kCopyingFolderName = "Talvoro (copying)";
constexpr const char* kCopiedMarkerName = "Copied to Talvoro";

std::filesystem::path applicationSupportFolder() {
    try {
        return platform::system::applicationSupportDirectory();
    } catch (const std::runtime_error&) {
        // No home folder at all: the application still runs, keeping its files where the
        // system keeps temporary ones.
        return platform::system::temporaryDirectory();
    }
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
    std::optional<std::filesystem::path> recordings;
    std::filesystem::path history;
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
        auto support = AppPaths::prepareSupportFolder(applicationSupportFolder());
        auto history = support / "history.json";
        record.all.push_back({.generation = generation,
                              .support = std::move(support),
                              .recordings = std::nullopt,
                              .history = std::move(history)});
    }
    return record.all.back();
}

}  // namespace

std::filesystem::path AppPaths::prepareSupportFolder(
    const std::filesystem::path& applicationSupport) {
    const auto folder = applicationSupport / kFolderName;
    const auto former = applicationSupport / kFormerFolderName;
    if (!files::fileExists(folder) && files::fileExists(former) &&
        !files::fileExists(former / kCopiedMarkerName)) {
        copyFormerFolder(former, applicationSupport / kCopyingFolderName, folder);
    }
    // What a failed copy left, now or at an earlier start, holds the user's history too.
    PrivateFiles::narrow({applicationSupport / kCopyingFolderName});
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

const std::filesystem::path& AppPaths::recordings() {
    auto& record = placesRecord();
    const std::lock_guard lock(record.mutex);
    auto& places = currentPlaces(record);
    if (!places.recordings) {
        auto recordings = places.support / "Recordings";
        try {
            files::createDirectory(recordings, true, files::FileProtection::ownerOnly);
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

}  // namespace talvoro

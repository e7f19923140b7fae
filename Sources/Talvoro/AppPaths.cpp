#include "Talvoro/AppPaths.h"

#include <stdexcept>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"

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
        files::moveItem(copying, folder);
    } catch (const platform::Error&) {
        return;
    }
    files::createFile(former / kCopiedMarkerName);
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
    try {
        files::createDirectory(folder);
    } catch (const platform::Error&) {
    }
    return folder;
}

const std::filesystem::path& AppPaths::support() {
    static const auto folder = prepareSupportFolder(applicationSupportFolder());
    return folder;
}

const std::filesystem::path& AppPaths::recordings() {
    static const auto folder = [] {
        auto recordings = support() / "Recordings";
        try {
            files::createDirectory(recordings);
        } catch (const platform::Error&) {
        }
        return recordings;
    }();
    return folder;
}

const std::filesystem::path& AppPaths::history() {
    static const auto file = support() / "history.json";
    return file;
}

}  // namespace talvoro

#include "Platform/System/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::system {

namespace {

std::mutex overrideMutex;
std::optional<StandardFolderSet> overriddenFolders;

std::optional<StandardFolderSet> overrides() {
    std::lock_guard lock(overrideMutex);
    return overriddenFolders;
}

StandardFolderSet foldersInside(const std::filesystem::path& root) {
    const auto home = root / "home";
    return {home, home / ".local" / "share", home / ".config", root / "tmp"};
}

// The folder an environment variable names. The folder conventions ignore empty and
// relative values.
std::optional<std::filesystem::path> absoluteFolderFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::filesystem::path folder(value);
    if (folder.empty() || !folder.is_absolute()) {
        return std::nullopt;
    }
    return folder;
}

std::optional<std::filesystem::path> accountHomeDirectory() {
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd account{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &account, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::filesystem::path homeDirectory() {
    if (const auto folders = overrides()) {
        return folders->home;
    }
    if (auto home = absoluteFolderFromEnvironment("HOME")) {
        return *home;
    }
    if (auto home = accountHomeDirectory()) {
        return *home;
    }
    throw std::runtime_error(
        "Cannot find the home folder: HOME is not set and the account has "
        "no home folder");
}

std::filesystem::path applicationSupportDirectory() {
    if (const auto folders = overrides()) {
        return folders->applicationSupport;
    }
    if (auto folder = absoluteFolderFromEnvironment("XDG_DATA_HOME")) {
        return *folder;
    }
    return homeDirectory() / ".local" / "share";
}

std::filesystem::path userDefaultsDirectory() {
    if (const auto folders = overrides()) {
        return folders->userDefaults;
    }
    if (auto folder = absoluteFolderFromEnvironment("XDG_CONFIG_HOME")) {
        return *folder;
    }
    return homeDirectory() / ".config";
}

std::filesystem::path temporaryDirectory() {
    if (const auto folders = overrides()) {
        return folders->temporary;
    }
    return std::filesystem::temp_directory_path();
}

ScopedStandardFoldersOverride::ScopedStandardFoldersOverride(const std::filesystem::path& root) {
    const StandardFolderSet folders = foldersInside(root);
    for (const auto& folder :
         {folders.applicationSupport, folders.userDefaults, folders.temporary}) {
        std::filesystem::create_directories(folder);
    }
    std::lock_guard lock(overrideMutex);
    previous_ = std::exchange(overriddenFolders, folders);
}

ScopedStandardFoldersOverride::~ScopedStandardFoldersOverride() {
    std::lock_guard lock(overrideMutex);
    overriddenFolders = std::move(previous_);
}

}  // namespace platform::system

/*
 * Resolves each standard folder from its environment variable first, with most of them falling
 * back to a conventional place when the variable gives no usable value. The scoped override works
 * by rewriting those same variables, so the lookups need no special case for it. A shared atomic
 * counter tells other code that an override has begun or ended.
 */
#include "Platform/System/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "Platform/System/Environment.h"

namespace platform::system {

namespace {

// The folder an environment variable names. The folder conventions ignore empty and
// relative values.
std::optional<std::filesystem::path> absoluteFolderFromEnvironment(const char* name) {
    const auto value = environmentValue(name);
    if (!value) {
        return std::nullopt;
    }
    std::filesystem::path folder(*value);
    if (folder.empty() || !folder.is_absolute()) {
        return std::nullopt;
    }
    return folder;
}

std::optional<std::filesystem::path> accountHomeDirectory() {
    // sysconf gives -1 when the system states no limit, so a fixed size stands in for it.
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd account{};
    passwd* found = nullptr;
    // A user without an entry is not an error to getpwuid_r: it returns 0 and leaves `found` null,
    // so both have to be tested.
    if (::getpwuid_r(::getuid(), &account, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    // pw_dir points into the local buffer; the returned path holds its own copy of the text.
    return std::filesystem::path(found->pw_dir);
}

// Bumped after an override has set the environment, and after it has restored it, so that a
// reader who sees the new count also sees the folders it stands for.
std::atomic<std::uint64_t> overrideGeneration{0};

}  // namespace

std::filesystem::path homeDirectory() {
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

// The home folder is looked up only when the variable gives nothing, so a usable XDG_DATA_HOME
// also avoids the exception homeDirectory can throw.
std::filesystem::path applicationSupportDirectory() {
    if (auto folder = absoluteFolderFromEnvironment("XDG_DATA_HOME")) {
        return *folder;
    }
    return homeDirectory() / ".local" / "share";
}

std::filesystem::path userDefaultsDirectory() {
    if (auto folder = absoluteFolderFromEnvironment("XDG_CONFIG_HOME")) {
        return *folder;
    }
    return homeDirectory() / ".config";
}

std::filesystem::path temporaryDirectory() {
    if (auto folder = absoluteFolderFromEnvironment("TMPDIR")) {
        return *folder;
    }
    return "/tmp";
}

std::optional<std::filesystem::path> runtimeDirectory() {
    return absoluteFolderFromEnvironment("XDG_RUNTIME_DIR");
}

ScopedStandardFoldersOverride::ScopedStandardFoldersOverride(const std::filesystem::path& root) {
    const auto home = root / "home";
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"HOME", home},
        {"XDG_DATA_HOME", home / ".local" / "share"},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"TMPDIR", root / "tmp"},
    };
    for (const auto& [variable, folder] : folders) {
        std::filesystem::create_directories(folder);
        // The old value has to be read before the next line replaces it. The names are string
        // literals, so the stored pointers stay valid for the destructor.
        previous_.emplace_back(variable, environmentValue(variable));
        setEnvironmentValue(variable, folder.string());
    }
    overrideGeneration.fetch_add(1, std::memory_order_release);
}

ScopedStandardFoldersOverride::~ScopedStandardFoldersOverride() {
    // Each variable was recorded once, so the order of restoring does not matter.
    for (const auto& [variable, value] : previous_) {
        setEnvironmentValue(variable, value);
    }
    overrideGeneration.fetch_add(1, std::memory_order_release);
}

// The count only grows: a first override takes it from 0 to 1 and its end to 2, so places worked
// out at 0 are still seen as outdated after the override is gone. The acquire load pairs with the
// release increments.
std::uint64_t standardFoldersGeneration() {
    return overrideGeneration.load(std::memory_order_acquire);
}

}  // namespace platform::system

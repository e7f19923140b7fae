#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::system {

// The user's folders that the system's conventions name. Each is read from the environment
// on every call, so a change of the environment takes effect at once.

// "$HOME", else the user's account entry. Throws std::runtime_error when neither is known.
std::filesystem::path homeDirectory();

// Where applications keep their own data: "$XDG_DATA_HOME", else "~/.local/share".
std::filesystem::path applicationSupportDirectory();

// Where applications keep their user defaults: "$XDG_CONFIG_HOME", else "~/.config".
std::filesystem::path userDefaultsDirectory();

// The system's temporary folder ("$TMPDIR", else "/tmp").
std::filesystem::path temporaryDirectory();

// The user's runtime folder ("$XDG_RUNTIME_DIR"), which the session's manager makes for the user
// alone and empties when the user's last session ends; none when it is not set.
std::optional<std::filesystem::path> runtimeDirectory();

// Places every standard folder inside `root` while it lives, creating them: the home
// folder is `root`/"home" (with ".local/share" and ".config" inside it) and the temporary
// folder is `root`/"tmp". It sets the environment variables that name them, so code that
// reads them anywhere sees the same folders, and restores them afterwards. For tests, before
// they start threads. Its beginning and its end each count as a change of the standard folders
// (see standardFoldersGeneration).
class ScopedStandardFoldersOverride {
  public:
    explicit ScopedStandardFoldersOverride(const std::filesystem::path& root);
    ~ScopedStandardFoldersOverride();
    ScopedStandardFoldersOverride(const ScopedStandardFoldersOverride&) = delete;
    ScopedStandardFoldersOverride& operator=(const ScopedStandardFoldersOverride&) = delete;

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> previous_;
};

// How many times a standard-folders override has begun or ended in this process; 0 while none
// ever has. Code that works out places from the standard folders once and keeps them works them
// out again when this has changed, so each override (and the real folders after it) gets places
// of its own; a change of the environment by any other means leaves them as they are.
std::uint64_t standardFoldersGeneration();

}  // namespace platform::system

#pragma once

#include <filesystem>
#include <optional>

namespace platform::system {

// The user's folders that the system's conventions name. Each is computed on every call,
// so a test override takes effect at once.

// "$HOME", else the user's account entry. Throws std::runtime_error when neither is known.
std::filesystem::path homeDirectory();

// Where applications keep their own data: "$XDG_DATA_HOME", else "~/.local/share".
std::filesystem::path applicationSupportDirectory();

// Where applications keep their user defaults: "$XDG_CONFIG_HOME", else "~/.config".
std::filesystem::path userDefaultsDirectory();

// The system's temporary folder ("$TMPDIR", else "/tmp").
std::filesystem::path temporaryDirectory();

struct StandardFolderSet {
    std::filesystem::path home;
    std::filesystem::path applicationSupport;
    std::filesystem::path userDefaults;
    std::filesystem::path temporary;
};

// Places every standard folder inside `root` while it lives, creating them: the home
// folder is `root`/"home" (with ".local/share" and ".config" inside it) and the temporary
// folder is `root`/"tmp". Restores the previous folders afterwards.
class ScopedStandardFoldersOverride {
  public:
    explicit ScopedStandardFoldersOverride(const std::filesystem::path& root);
    ~ScopedStandardFoldersOverride();
    ScopedStandardFoldersOverride(const ScopedStandardFoldersOverride&) = delete;
    ScopedStandardFoldersOverride& operator=(const ScopedStandardFoldersOverride&) = delete;

  private:
    std::optional<StandardFolderSet> previous_;
};

}  // namespace platform::system

#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::sounds {

// The system sounds that the application's cues are named after, each mapped to a sound of the
// freedesktop sound theme (the package sound-theme-freedesktop): "Tink" to "device-added",
// "Pop" to "device-removed", "Funk" to "dialog-warning".
//
// The file of a mapped sound: "sounds/freedesktop/stereo/<sound>.oga" in the first of the
// user's and the system's data folders ("$XDG_DATA_HOME", else "~/.local/share"; then each of
// "$XDG_DATA_DIRS", else "/usr/local/share" and "/usr/share") that has it. None for a name
// the table lacks or a sound no folder has.
std::optional<std::filesystem::path> systemSoundFile(std::string_view name);

// The theme's sound that stands for the named system sound; none for a name the table lacks.
std::optional<std::string_view> themeSoundName(std::string_view name);

}  // namespace platform::sounds

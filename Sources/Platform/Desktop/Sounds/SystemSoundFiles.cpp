/*
 * Finds a system sound's file in two steps: the table turns the name into the theme's name, then
 * the data folders are tried in order until one holds that file. The folder list is built anew for
 * each lookup of a mapped name, and no result is kept between calls.
 */
#include "Platform/Desktop/Sounds/SystemSoundFiles.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Platform/System/Environment.h"
#include "Platform/System/StandardFolders.h"

namespace platform::sounds {

namespace {

// Chosen for what each cue says: something came on, something went off, something went
// wrong. All three are short (0.2 to 0.5 s) and quiet in their own right.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kThemeSounds{{
    {"Tink", "device-added"},
    {"Pop", "device-removed"},
    {"Funk", "dialog-warning"},
}};

std::vector<std::filesystem::path> dataFolders() {
    std::vector<std::filesystem::path> folders;
    // A variable that is set but empty counts as unset, here and for the system's folders below.
    if (const auto home = system::environmentValue("XDG_DATA_HOME"); home && !home->empty()) {
        folders.emplace_back(*home);
    } else {
        try {
            folders.push_back(system::homeDirectory() / ".local" / "share");
        } catch (const std::exception&) {
            // No home folder: only the system's folders remain.
        }
    }
    std::string systemFolders = "/usr/local/share:/usr/share";
    if (const auto dirs = system::environmentValue("XDG_DATA_DIRS"); dirs && !dirs->empty()) {
        systemFolders = *dirs;
    }
    std::size_t start = 0;
    while (start <= systemFolders.size()) {
        // The last entry has no colon after it, so the npos from find is cut to the string's
        // length. Empty entries are skipped: "/a::/b" gives "/a" (0 to 2), nothing at 3, then "/b"
        // (4 to 6), and start = 7 ends the loop.
        const auto end = std::min(systemFolders.find(':', start), systemFolders.size());
        if (end > start) {
            folders.emplace_back(systemFolders.substr(start, end - start));
        }
        start = end + 1;
    }
    return folders;
}

}  // namespace

// Matches the exact spelling, so "tink" finds nothing. The view returned points at a string
// literal and stays valid.
std::optional<std::string_view> themeSoundName(std::string_view name) {
    for (const auto& [systemName, themeName] : kThemeSounds) {
        if (systemName == name) {
            return themeName;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> systemSoundFile(std::string_view name) {
    const auto themeName = themeSoundName(name);
    if (!themeName) {
        return std::nullopt;
    }
    const auto relative = std::filesystem::path("sounds") / "freedesktop" / "stereo" /
                          (std::string(*themeName) + ".oga");
    for (const auto& folder : dataFolders()) {
        std::error_code error;
        const auto file = folder / relative;
        // With the error code, a folder that is missing or cannot be searched counts as not having
        // the sound, and the search goes on instead of throwing.
        if (std::filesystem::is_regular_file(file, error)) {
            return file;
        }
    }
    return std::nullopt;
}

}  // namespace platform::sounds

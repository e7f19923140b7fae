#pragma once

#include <optional>
#include <string>

namespace talvoro::app {

// What the start found of the user's folders.
struct PlacedFolders {
    // Whether the config folder was found: without it no desktop reads an autostart entry of the
    // user's, and the application offers no login item.
    bool offerLoginItem = true;
    // Why the program does not start, when it has no folder of the user's alone to keep the
    // history in (see AppPaths::supportRefusal); none otherwise.
    std::optional<std::string> refusal;
};

// The start on an account with no home folder at all (HOME not set, and the account's entry
// names none), where the desktop's data folder, config folder or both cannot be found. The
// application's own folder, which is then in the temporary folder and the user's alone (see
// AppPaths::support), stands in for each of them that is missing, so that the settings
// ("user-defaults" inside it) and the downloaded models ("Sonavex/Models") are kept there beside
// the history; the log says so once. Nothing changes when both are found, nor when that folder
// cannot be had. Call at the start, before anything else reads the standard folders.
PlacedFolders placeFoldersWithoutHome();

}  // namespace talvoro::app

#pragma once

namespace talvoro::app {

// The start on an account with no home folder at all (HOME not set, and the account's entry
// names none), where the desktop's data folder, config folder or both cannot be found. The
// application's own folder, which is then in the temporary folder and the user's alone (see
// AppPaths::support), stands in for each of them that is missing, so that the settings
// ("user-defaults" inside it) and the downloaded models ("Sonavex/Models") are kept there beside
// the history; the log says so once. Nothing changes when both are found. Call at the start,
// before anything else reads the standard folders.
//
// Answers whether the config folder was found: without it no desktop reads an autostart entry of
// the user's, and the application offers no login item.
bool placeFoldersWithoutHome();

}  // namespace talvoro::app

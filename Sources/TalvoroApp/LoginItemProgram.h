#pragma once

#include <filesystem>
#include <optional>

namespace talvoro::app {

// The program the login item starts: the installed one, which the install step links into the
// user's own programs folder ("~/.local/bin/talvoro"), when it is there, so that logging in
// never starts a copy in a build folder; else the one running now. None when neither is known.
std::optional<std::filesystem::path> loginItemProgram();

}  // namespace talvoro::app

// The folders of the program's build for tests: a root of its own inside the user's data
// folder, holding its own data and configuration folders. The home folder stays the user's,
// since the display and the sound server find the user's credentials there.

#include <filesystem>

#include "Platform/System/Environment.h"
#include "Platform/System/StandardFolders.h"
#include "TalvoroApp/ProgramFolders.h"

namespace talvoro::app {

void useProgramFolders() {
    const std::filesystem::path root =
        platform::system::applicationSupportDirectory() / "talvoro-scripted";
    platform::system::setEnvironmentValue("XDG_DATA_HOME", (root / "data").string());
    platform::system::setEnvironmentValue("XDG_CONFIG_HOME", (root / "config").string());
}

}  // namespace talvoro::app

/*
 * Prefers the installed program under the home folder and otherwise answers with the running one,
 * treating a missing home folder like a missing installation.
 */
#include "TalvoroApp/LoginItemProgram.h"

#include <system_error>

#include "Platform/Desktop/LoginItems/AutostartLoginItemService.h"
#include "Platform/System/StandardFolders.h"

namespace talvoro::app {

std::optional<std::filesystem::path> loginItemProgram() {
    try {
        const auto installed = platform::system::homeDirectory() / ".local" / "bin" / "talvoro";
        std::error_code error;
        // With an error code, exists answers false instead of throwing when the path cannot be
        // examined, so that case also falls through to the running program.
        if (std::filesystem::exists(installed, error)) {
            return installed;
        }
    } catch (const std::exception&) {
        // No home folder: nothing can be installed there.
    }
    return platform::loginitems::AutostartLoginItemService::currentProgram();
}

}  // namespace talvoro::app

/*
 * Looks up the desktop's data and config folders and, where one is missing, points its XDG
 * variable at the application's own folder for the rest of the process. The support folder is
 * worked out before either variable changes, and a refusal ends the work before anything is set.
 * The result tells the caller whether to offer a login item and whether to stop.
 */
#include "TalvoroApp/FoldersWithoutHome.h"

#include <stdexcept>
#include <string>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/Environment.h"
#include "Platform/System/StandardFolders.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"

namespace talvoro::app {

namespace {

// A lookup reports a missing folder by throwing std::runtime_error, which becomes false here; an
// exception of an unrelated type passes on to the caller.
template <typename Folder>
bool found(Folder folder) {
    try {
        folder();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace

PlacedFolders placeFoldersWithoutHome() {
    const bool dataFound = found(platform::system::applicationSupportDirectory);
    const bool configFound = found(platform::system::userDefaultsDirectory);
    if (dataFound && configFound) {
        return {};
    }
    // Worked out now, while the data folder is still the one the account has (or has not), and
    // fixed for the process: pointing the folders here does not move it.
    const auto& folder = AppPaths::support();
    // Returning here leaves both variables as they were, so a refused start changes nothing in the
    // environment.
    if (const auto& refusal = AppPaths::supportRefusal()) {
        return {.offerLoginItem = configFound, .refusal = refusal};
    }
    std::string kept;
    if (!dataFound) {
        platform::system::setEnvironmentValue("XDG_DATA_HOME", folder.string());
        kept = "the speech models";
    }
    if (!configFound) {
        platform::system::setEnvironmentValue("XDG_CONFIG_HOME", folder.string());
        // With both folders missing, kept already holds "the speech models", and the log reads
        // "the settings and the speech models".
        kept = kept.empty() ? "the settings" : "the settings and " + kept;
    }
    platform::log::Logger(std::string(AppIdentity::kIdentifier), "app")
        .log(platform::log::LogType::defaultType, "There is no home folder: keeping " + kept +
                                                      " in " + folder.string() +
                                                      " with the history");
    return {.offerLoginItem = configFound, .refusal = std::nullopt};
}

}  // namespace talvoro::app

#include "TalvoroApp/SingleInstance.h"

#include <utility>

#include "Platform/Log/UnifiedLog.h"

namespace talvoro::app {

using platform::files::FolderLock;

SingleInstance::Start SingleInstance::begin(
    InstanceBus* bus, const std::string& busFailure, std::string_view identifier,
    std::span<const std::string_view> formerIdentifiers,
    const std::function<std::filesystem::path()>& historyFolder, std::function<void()> showWindow) {
    const platform::log::Logger log("com.ostrelbimna.talvoro", "app");
    const std::string name(identifier);
    auto claim = InstanceBus::Claim::failed;
    if (bus != nullptr) {
        // Listening comes first, so that a request sent right after the claim is heard.
        bus->listenForShowWindow(name, std::move(showWindow));
        claim = bus->claim(name);
        if (claim == InstanceBus::Claim::taken) {
            log.log(platform::log::LogType::info,
                    "Talvoro already runs in this session; asked it to show its window");
            bus->sendShowWindow(name);
            return {.role = Role::later, .lock = nullptr, .heldOffMessage = {}};
        }
    }
    // Only now, and only here: the copy that runs is the one that holds the history's folder.
    const auto folder = historyFolder();
    auto lock = std::make_unique<FolderLock>(folder);
    if (lock->state() == FolderLock::State::heldByAnother) {
        std::string message = "Talvoro already runs, with its history in " + folder.string() +
                              ", so this copy does not start.";
        log.log(platform::log::LogType::error, message);
        return {.role = Role::heldOff, .lock = nullptr, .heldOffMessage = std::move(message)};
    }
    if (lock->state() == FolderLock::State::cannotLock) {
        log.log(platform::log::LogType::error,
                "Could not lock " + folder.string() + " (" + lock->failure() +
                    "); a copy started where the session bus cannot tell would not be kept "
                    "off the history");
    }
    if (bus == nullptr) {
        log.log(platform::log::LogType::error,
                "No session bus (" + busFailure +
                    "); running as the only copy, and a later launch cannot reach this one");
        return {.role = Role::alone, .lock = std::move(lock), .heldOffMessage = {}};
    }
    if (claim == InstanceBus::Claim::failed) {
        log.log(platform::log::LogType::error,
                "The session bus did not answer the request for the name " + name +
                    "; running as the only copy");
        return {.role = Role::alone, .lock = std::move(lock), .heldOffMessage = {}};
    }
    for (const std::string_view former : formerIdentifiers) {
        bus->askToQuit(std::string(former));
    }
    return {.role = Role::first, .lock = std::move(lock), .heldOffMessage = {}};
}

}  // namespace talvoro::app

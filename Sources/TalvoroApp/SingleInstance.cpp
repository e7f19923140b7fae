#include "TalvoroApp/SingleInstance.h"

#include <utility>

#include "Platform/Crypto/Digest.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/OwnerOnly.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"

namespace talvoro::app {

using platform::files::FolderLock;

namespace {

// The lock in the runtime folder for the history's folder: on a folder of the user's alone
// there, named for the history's folder, so that copies with histories of their own (a data
// folder set for one of them) keep each other off no more than their folders' locks do. None
// when there is no runtime folder or no folder of the user's alone can be had in it.
std::unique_ptr<FolderLock> runtimeLock(const std::filesystem::path& historyFolder) {
    const auto runtime = platform::system::runtimeDirectory();
    if (!runtime) {
        return nullptr;
    }
    const auto name =
        "Talvoro-" + platform::crypto::SHA256::hashHex(historyFolder.string()).substr(0, 16);
    try {
        return std::make_unique<FolderLock>(platform::files::ownFolderIn(*runtime, name));
    } catch (const platform::Error&) {
        return nullptr;
    }
}

}  // namespace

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
            return {
                .role = Role::later, .lock = nullptr, .runtimeLock = nullptr, .heldOffMessage = {}};
        }
    }
    // Only now, and only here: the copy that runs is the one that holds the history's folder.
    const auto folder = historyFolder();
    auto lock = std::make_unique<FolderLock>(folder);
    auto runtime =
        lock->state() == FolderLock::State::heldByAnother ? nullptr : runtimeLock(folder);
    if (lock->state() == FolderLock::State::heldByAnother ||
        (runtime && runtime->state() == FolderLock::State::heldByAnother)) {
        std::string message = "Talvoro already runs, with its history in " + folder.string() +
                              ", so this copy does not start.";
        log.log(platform::log::LogType::error, message);
        return {.role = Role::heldOff,
                .lock = nullptr,
                .runtimeLock = nullptr,
                .heldOffMessage = std::move(message)};
    }
    if (lock->state() == FolderLock::State::cannotLock) {
        const std::string cannot =
            "Could not lock " + folder.string() + " (" + lock->failure() + ")";
        if (runtime && runtime->held()) {
            log.log(platform::log::LogType::defaultType,
                    cannot + "; the lock in the runtime folder keeps a second copy off instead");
        } else {
            log.log(platform::log::LogType::error,
                    cannot +
                        "; a copy started where the session bus cannot tell would not be "
                        "kept off the history");
        }
    }
    auto start = [&](Role role) {
        return Start{.role = role,
                     .lock = std::move(lock),
                     .runtimeLock = std::move(runtime),
                     .heldOffMessage = {}};
    };
    if (bus == nullptr) {
        log.log(platform::log::LogType::error,
                "No session bus (" + busFailure +
                    "); running as the only copy, and a later launch cannot reach this one");
        return start(Role::alone);
    }
    if (claim == InstanceBus::Claim::failed) {
        log.log(platform::log::LogType::error,
                "The session bus did not answer the request for the name " + name +
                    "; running as the only copy");
        return start(Role::alone);
    }
    for (const std::string_view former : formerIdentifiers) {
        bus->askToQuit(std::string(former));
    }
    return start(Role::first);
}

}  // namespace talvoro::app

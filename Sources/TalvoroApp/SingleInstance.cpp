#include "TalvoroApp/SingleInstance.h"

#include <utility>

#include "Platform/Log/UnifiedLog.h"

namespace talvoro::app {

SingleInstance::Role SingleInstance::begin(InstanceBus* bus, const std::string& busFailure,
                                           std::string_view identifier,
                                           std::span<const std::string_view> formerIdentifiers,
                                           std::function<void()> showWindow) {
    const platform::log::Logger log("com.ostrelbimna.talvoro", "app");
    if (bus == nullptr) {
        log.log(platform::log::LogType::error,
                "No session bus (" + busFailure +
                    "); running as the only copy, and a later launch cannot reach this one");
        return Role::alone;
    }
    const std::string name(identifier);
    // Listening comes first, so that a request sent right after the claim is heard.
    bus->listenForShowWindow(name, std::move(showWindow));
    switch (bus->claim(name)) {
        case InstanceBus::Claim::taken:
            log.log(platform::log::LogType::info,
                    "Talvoro already runs in this session; asked it to show its window");
            bus->sendShowWindow(name);
            return Role::later;
        case InstanceBus::Claim::failed:
            log.log(platform::log::LogType::error,
                    "The session bus did not answer the request for the name " + name +
                        "; running as the only copy");
            return Role::alone;
        case InstanceBus::Claim::owned:
            break;
    }
    for (const std::string_view former : formerIdentifiers) {
        bus->askToQuit(std::string(former));
    }
    return Role::first;
}

}  // namespace talvoro::app

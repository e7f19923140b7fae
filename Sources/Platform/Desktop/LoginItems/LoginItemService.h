#pragma once

#include <optional>
#include <string>

namespace platform::loginitems {

// Where the application stands as a login item.
enum class LoginItemStatus {
    // Not registered, or the user turned the entry off.
    notRegistered,
    // Registered: the application starts when the user logs in.
    enabled,
    // Registered, but waiting for the user's approval in the system's settings.
    requiresApproval,
    // The service cannot find the application's program.
    notFound,
};

// The system's login-item service for the main application: whether it starts when the user
// logs in, and the switch for it.
//
// Calls come from one thread at a time (the application's main thread). Registering and
// unregistering throw a platform::Error whose localized description says what failed; status()
// never throws.
class LoginItemService {
  public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() = 0;
    // Why the application cannot be made to start at login here, whatever the user does, in
    // words for the user (registering then fails with the same words); none when it can.
    virtual std::optional<std::string> unavailability() { return std::nullopt; }
    // Makes the application start at login. Registering again is no failure.
    virtual void registerApplication() = 0;
    // Stops it starting at login. Unregistering what is not registered is no failure.
    virtual void unregisterApplication() = 0;
    // Shows the user the system's settings of login items, where a registration waiting for
    // approval is approved.
    virtual void openLoginItemsSettings() = 0;
};

}  // namespace platform::loginitems

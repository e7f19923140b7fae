#pragma once

#include <optional>
#include <string>
#include <utility>

#include "Platform/Desktop/LoginItems/LoginItemService.h"
#include "Platform/Errors/Error.h"

namespace platform::loginitems {

// A login-item service for tests, with the behaviours the real one may show on demand: a
// registration that fails, one that waits for the user's approval until approve() is called, or
// none possible at all. It records how often the settings of login items were opened.
class SimulatedLoginItemService final : public LoginItemService {
  public:
    explicit SimulatedLoginItemService(LoginItemStatus initial = LoginItemStatus::notRegistered)
        : status_(initial) {}

    LoginItemStatus status() override { return status_; }
    std::optional<std::string> unavailability() override { return unavailability_; }
    // Fails with the set failure; otherwise enabled, or waiting for approval when asked.
    void registerApplication() override;
    void unregisterApplication() override;
    void openLoginItemsSettings() override { ++settingsOpened_; }

    // Every later registration and unregistration fails with `failure`; none lets them work.
    void failChanges(std::optional<Error> failure) { failure_ = std::move(failure); }
    // From now on the application cannot be started at login, for the reason given: it is not
    // found, and every later change fails with those words.
    void makeUnavailable(std::string reason);
    // Later registrations wait for approval.
    void requireApproval(bool required) { approvalRequired_ = required; }
    // The user approves a waiting registration.
    void approve();
    void setStatus(LoginItemStatus status) { status_ = status; }

    int settingsOpenedCount() const { return settingsOpened_; }
    int registrationCount() const { return registrations_; }
    int unregistrationCount() const { return unregistrations_; }

  private:
    LoginItemStatus status_;
    std::optional<Error> failure_;
    std::optional<std::string> unavailability_;
    bool approvalRequired_ = false;
    int settingsOpened_ = 0;
    int registrations_ = 0;
    int unregistrations_ = 0;
};

}  // namespace platform::loginitems

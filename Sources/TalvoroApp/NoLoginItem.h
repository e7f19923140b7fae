#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Desktop/LoginItems/LoginItemService.h"

namespace talvoro::app {

// The login item of a session with no config folder (an account without a home folder), where no
// desktop reads an autostart entry of the user's: never registered (its status is notFound), it
// says why it cannot be, registering fails with the same words, and unregistering has nothing to
// do.
class NoLoginItem final : public platform::loginitems::LoginItemService {
  public:
    static constexpr std::string_view kReason =
        "There is no home folder, so Talvoro cannot be started at login.";

    platform::loginitems::LoginItemStatus status() override {
        return platform::loginitems::LoginItemStatus::notFound;
    }
    std::optional<std::string> unavailability() override { return std::string(kReason); }
    void registerApplication() override;
    void unregisterApplication() override {}
    void openLoginItemsSettings() override {}
};

}  // namespace talvoro::app

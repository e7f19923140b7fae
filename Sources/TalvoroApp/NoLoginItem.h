#pragma once

#include "Platform/Desktop/LoginItems/LoginItemService.h"

namespace talvoro::app {

// The login item of a session with no config folder (an account without a home folder), where no
// desktop reads an autostart entry of the user's: never registered (its status is notFound),
// registering fails saying why, and unregistering has nothing to do.
class NoLoginItem final : public platform::loginitems::LoginItemService {
  public:
    platform::loginitems::LoginItemStatus status() override {
        return platform::loginitems::LoginItemStatus::notFound;
    }
    void registerApplication() override;
    void unregisterApplication() override {}
    void openLoginItemsSettings() override {}
};

}  // namespace talvoro::app

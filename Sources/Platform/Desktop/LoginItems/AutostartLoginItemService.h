#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Desktop/LoginItems/LoginItemService.h"

namespace platform::loginitems {

// The login item as the desktop's autostart convention has it: the application starts at login
// while the entry "autostart/<application identifier>.desktop" in the XDG config folder
// launches its program.
//
// - status(): not found when the program's path is unknown, which unavailability() then says;
//   enabled while an entry of that name
//   launches this program and is neither hidden ("Hidden=true") nor switched off
//   ("X-GNOME-Autostart-enabled=false"); not registered otherwise (no entry, or an entry that
//   launches another program). Approval is never needed.
// - registerApplication() writes the entry atomically, replacing what is there;
//   unregisterApplication() removes it.
// - openLoginItemsSettings() does nothing: the desktops have no common settings page for
//   autostart entries, and no entry waits for approval.
class AutostartLoginItemService final : public LoginItemService {
  public:
    // `program` is the absolute path the entry launches; none when it is unknown. The entry's
    // place is taken from the environment now.
    AutostartLoginItemService(const std::string& applicationIdentifier, std::string applicationName,
                              std::optional<std::filesystem::path> program);

    // The program of the running process; none when the system does not tell.
    static std::optional<std::filesystem::path> currentProgram();

    const std::filesystem::path& entryPath() const { return entryPath_; }

    LoginItemStatus status() override;
    std::optional<std::string> unavailability() override;
    void registerApplication() override;
    void unregisterApplication() override;
    void openLoginItemsSettings() override {}

  private:
    std::string applicationName_;
    std::optional<std::filesystem::path> program_;
    std::filesystem::path entryPath_;
};

}  // namespace platform::loginitems

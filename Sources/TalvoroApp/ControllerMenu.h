#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Platform/Desktop/Workspace/AddressOpener.h"
#include "Talvoro/AppModel.h"
#include "Talvoro/HistoryStore.h"
#include "Talvoro/SettingsStore.h"
#include "Talvoro/UpdateChecker.h"
#include "TalvoroApp/MenuContent.h"
#include "TalvoroApp/TrayController.h"

namespace talvoro::app {

// The menu's state as the controller, the history and the update checker publish it, headed
// by the status lines given.
MenuState menuStateOf(const AppModel& model, const HistoryStore& history,
                      const UpdateChecker& updates, std::string headline,
                      std::optional<std::string> detail);

// The tray as the controller's state makes it: the menu headed by the status lines, under the
// menu-bar icon's symbol.
TrayState trayStateOf(const AppModel& model, const HistoryStore& history,
                      const UpdateChecker& updates, const SettingsStore& settings);

// Rebuilds the tray whenever one of the values the menu and the icon are made from is
// published: the controller's state, the history, the settings and the update check.
void watchMenuSources(TrayController& tray, const AppModel& model, const HistoryStore& history,
                      const SettingsStore& settings, const UpdateChecker& updates);

// The menu's commands on the controller: the application's window and quitting are the
// program's, the address of an update opens in the desktop's browser.
class ControllerMenuActions final : public MenuActions {
  public:
    // The model and the opener outlive the actions.
    ControllerMenuActions(AppModel& model, platform::workspace::AddressOpener& addresses,
                          std::function<void()> openWindow, std::function<void()> quit);

    void openAddress(const std::string& address) override;
    void retryLastFailed() override;
    void pasteLast() override;
    void copyLast() override;
    void correctDictation(const platform::system::UUID& entryID,
                          const std::string& edited) override;
    void undoLastLearned() override;
    void reloadModel() override;
    void openWindow() override;
    void quit() override;

  private:
    AppModel& model_;
    platform::workspace::AddressOpener& addresses_;
    std::function<void()> openWindow_;
    std::function<void()> quit_;
};

}  // namespace talvoro::app

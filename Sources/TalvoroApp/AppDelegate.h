#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Desktop/LoginItems/LoginItemService.h"
#include "Platform/Desktop/Workspace/FileOpener.h"
#include "Platform/Files/FolderLock.h"
#include "Platform/Net/URL.h"
#include "Talvoro/AppModel.h"
#include "Talvoro/AppPageController.h"
#include "Talvoro/FormDrafts.h"
#include "Talvoro/HistoryStore.h"
#include "Talvoro/SettingsStore.h"
#include "Talvoro/UpdateChecker.h"
#include "TalvoroApp/ShowWindowRequests.h"
#include "TalvoroViews/MainWindow.h"

class QMenu;

namespace talvoro::app {

// Owns, for the life of the process, what the application is made of: the update checker, the
// main window's drafts, the two stores, the dictation controller and, once first shown, the
// main window; and runs the launch: the accessibility time-out, the controller and the update
// check started, and the window on a first run, while a permission is missing, and at every
// launch on a desktop without a tray, where the window also carries the menu's commands in its
// menu bar.
//
// Only the running copy makes one: which copy runs is decided before (see SingleInstance), so
// that the running copy's history store holds the lock on the history's folder that the
// decision took, and a later launch makes nothing at all.
//
// Made and used on the main thread, after the QApplication.
class AppDelegate {
  public:
    // What the application works in: the real desktop in the program, simulated ones in tests.
    // Everything referenced outlives the delegate.
    struct Services {
        std::shared_ptr<platform::concurrency::MainQueue> mainQueue;
        // The application's user defaults: the settings, "onboarded", the window's frame.
        platform::defaults::UserDefaults& defaults;
        platform::loginitems::LoginItemService& loginItems;
        AppModel::Desktop desktop;
        platform::workspace::FileOpener& files;
        // The installed acknowledgements file, none when the program has none.
        std::optional<std::filesystem::path> acknowledgementsFile;
        platform::net::URL updateManifest = UpdateChecker::defaultManifest();
        // The lock on the history's folder that the launch took (see SingleInstance::Start);
        // none: the history store takes it itself.
        std::unique_ptr<platform::files::FolderLock> historyLock{};
        // The requests for the window of later launches, which the delegate answers while it
        // lives; none where no later launch can reach this copy.
        ShowWindowRequests* windowRequests = nullptr;
    };

    // The time-out every accessibility request of the process waits for an answer.
    static constexpr std::chrono::milliseconds kAccessibilityTimeout{500};

    // Makes, in this order, the update checker, the drafts, the settings store (which loads the
    // settings), the history store (which loads the history) and the controller, which starts
    // nothing yet.
    explicit AppDelegate(Services services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch of the running copy, run once when the application has finished launching.
    void applicationDidFinishLaunching();

    // Makes the main window on the first call, then brings it forward.
    void showWindow();
    // The user opened the running application again: its window comes forward. Answers false:
    // nothing else is to be done.
    bool applicationShouldHandleReopen();

    AppModel& model() { return *model_; }
    SettingsStore& settings() { return *settings_; }
    HistoryStore& history() { return *history_; }
    UpdateChecker& updates() { return *updates_; }
    FormDrafts& drafts() { return *drafts_; }
    PageController& pages() { return *pages_; }
    // None until the first showWindow().
    views::MainWindow* mainWindow() { return window_.get(); }
    // On a desktop without a tray: the menu of the window's menu bar that holds the tray menu's
    // commands, once the window exists; none with a tray.
    QMenu* windowMenu() { return windowMenu_; }

  private:
    platform::defaults::UserDefaults& defaults_;
    platform::workspace::FileOpener& files_;
    platform::accessibility::Accessibility& accessibility_;
    platform::workspace::AddressOpener& addresses_;
    std::optional<std::filesystem::path> acknowledgementsFile_;
    // The session shows a tray icon with the menu.
    const bool hasTray_;

    std::unique_ptr<UpdateChecker> updates_;
    std::unique_ptr<FormDrafts> drafts_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<HistoryStore> history_;
    std::shared_ptr<AppModel> model_;
    std::unique_ptr<AppPageController> pages_;
    std::unique_ptr<views::MainWindow> window_;
    QMenu* windowMenu_ = nullptr;
    ShowWindowRequests* windowRequests_;
};

}  // namespace talvoro::app

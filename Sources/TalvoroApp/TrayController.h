#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "TalvoroApp/MenuContent.h"
#include "TalvoroApp/TrayIcon.h"

namespace talvoro::app {

// What the tray shows: the menu's state and the name of the icon's symbol.
struct TrayState {
    MenuState menu;
    std::string symbol;
};

// Keeps the tray icon and its menu (and, without a tray, the window's menu) in step with the
// published state they are made from.
//
// Each published value the tray depends on is watched; an assignment schedules one rebuild on
// the main queue, so that a burst of changes rebuilds once, the values have settled (watchers
// hear an assignment before it is held) and no menu is rebuilt from inside one of its own
// commands. The rebuild reads the whole state afresh.
class TrayController {
  public:
    // `read` gives the current state; the icon, content and queue outlive the controller.
    TrayController(TrayIcon& icon, const MenuContent& content,
                   platform::concurrency::MainQueue& mainQueue, std::function<TrayState()> read);
    ~TrayController();
    TrayController(const TrayController&) = delete;
    TrayController& operator=(const TrayController&) = delete;

    // Rebuilds after every assignment of `value`, which must outlive the controller or its
    // watch.
    template <typename Value>
    void watch(const platform::concurrency::Published<Value>& value) {
        subscriptions_.push_back(value.subscribe([this](const Value&) { changed(); }));
    }

    // Fills `menu` too at every rebuild, with the items' shortcuts: the menu of the main
    // window's menu bar, on a desktop without a tray. It must outlive the controller.
    void addWindowMenu(QMenu& menu);

    // Schedules a rebuild, unless one is already scheduled.
    void changed();
    // Rebuilds now.
    void rebuild();

  private:
    TrayIcon& icon_;
    const MenuContent& content_;
    platform::concurrency::MainQueue& mainQueue_;
    std::function<TrayState()> read_;
    std::vector<QMenu*> windowMenus_;
    std::vector<platform::concurrency::Subscription> subscriptions_;
    bool scheduled_ = false;
    // The scheduled rebuild holds it weakly and does nothing once the controller is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace talvoro::app

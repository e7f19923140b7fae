/*
 * Folds a burst of change notices into one rebuild on the main queue, which reads the state once
 * and gives the same items to the tray icon and to each added window menu.
 */
#include "TalvoroApp/TrayController.h"

#include <utility>

namespace talvoro::app {

TrayController::TrayController(TrayIcon& icon, const MenuContent& content,
                               platform::concurrency::MainQueue& mainQueue,
                               std::function<TrayState()> read)
    : icon_(icon), content_(content), mainQueue_(mainQueue), read_(std::move(read)) {}

TrayController::~TrayController() = default;

void TrayController::changed() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    mainQueue_.async([this, weak = std::weak_ptr<int>(lifetime_)] {
        if (weak.lock()) {
            // Cleared before the rebuild, so that a change made while it runs schedules another
            // one instead of being lost.
            scheduled_ = false;
            rebuild();
        }
    });
}

void TrayController::addWindowMenu(QMenu& menu) {
    windowMenus_.push_back(&menu);
}

void TrayController::rebuild() {
    const TrayState state = read_();
    const std::vector<MenuItem> items = content_.items(state.menu);
    icon_.update(items, state.symbol);
    for (QMenu* menu : windowMenus_) {
        fillMenu(*menu, items, Shortcuts::shown);
    }
}

}  // namespace talvoro::app

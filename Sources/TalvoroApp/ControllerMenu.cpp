/*
 * Turns the current values of the model, the history, the settings and the update checker into the
 * tray's state, and passes the menu's commands back to the model, the address opener or two
 * callbacks. trayStateOf() words the status lines and hands them to menuStateOf(), which fills in
 * the rest of the menu. Both build a new state on each call, so a change shows only once the tray
 * is rebuilt, which the publishers named in watchMenuSources() bring about.
 */
#include "TalvoroApp/ControllerMenu.h"

#include <string>
#include <utility>

#include "Talvoro/AppPageController.h"
#include "Talvoro/StatusText.h"

namespace talvoro::app {

MenuState menuStateOf(const AppModel& model, const HistoryStore& history,
                      const UpdateChecker& updates, std::string headline,
                      std::optional<std::string> detail) {
    // A source with nothing to report leaves its field at the default of a new MenuState.
    MenuState state;
    if (const auto release = updates.available()) {
        state.update = MenuState::Update{release->version, release->url.absoluteString()};
    }
    state.headline = std::move(headline);
    state.detail = std::move(detail);
    if (const auto& failed = model.lastFailed().value()) {
        state.heldDictationCancelled = failed->cancelled;
    }
    if (!history.entries().empty()) {
        // Relies on the history keeping its newest entry at the front.
        const auto& newest = history.entries().front();
        state.newest = MenuState::Entry{newest.id, newest.text};
    }
    if (const auto& learned = model.lastLearned().value()) {
        state.lastLearned = learned->descriptions;
    }
    state.modelFailed =
        model.modelState().value().stateCase() == kit::TranscriberLoadState::Case::failed;
    return state;
}

TrayState trayStateOf(const AppModel& model, const HistoryStore& history,
                      const UpdateChecker& updates, const SettingsStore& settings) {
    // Worked out once, so that the headline, the detail and the icon describe the same moment.
    const ControllerStatus status = AppPageController::statusOf(model);
    TrayState state;
    state.menu =
        menuStateOf(model, history, updates, StatusText::headline(status, settings.value().hotkey),
                    StatusText::detail(status));
    state.symbol = std::string(MenuBarIcon::symbol(status));
    return state;
}

// A value newly read for the menu or the icon needs its publisher added here, or the tray stays
// stale until another source changes. The settings are among them because the headline depends on
// the hotkey.
void watchMenuSources(TrayController& tray, const AppModel& model, const HistoryStore& history,
                      const SettingsStore& settings, const UpdateChecker& updates) {
    tray.watch(model.capture());
    tray.watch(model.jobsInFlight());
    tray.watch(model.modelState());
    tray.watch(model.hasUsableModel());
    tray.watch(model.tapReady());
    tray.watch(model.micStatus());
    tray.watch(model.accessibilityGranted());
    tray.watch(model.lastLatencyMs());
    tray.watch(model.lastFailed());
    tray.watch(model.lastLearned());
    tray.watch(history.entriesPublisher());
    tray.watch(settings.valuePublisher());
    tray.watch(updates.statusPublisher());
}

ControllerMenuActions::ControllerMenuActions(AppModel& model,
                                             platform::workspace::AddressOpener& addresses,
                                             std::function<void()> openWindow,
                                             std::function<void()> quit)
    : model_(model),
      addresses_(addresses),
      openWindow_(std::move(openWindow)),
      quit_(std::move(quit)) {}

void ControllerMenuActions::openAddress(const std::string& address) {
    addresses_.open(address);
}

void ControllerMenuActions::retryLastFailed() {
    model_.retryLastFailed();
}

void ControllerMenuActions::pasteLast() {
    model_.pasteLast();
}

void ControllerMenuActions::copyLast() {
    model_.copyLast();
}

// The entry is named by its id, not its position, since a newer dictation may have reached the
// front of the history after the menu was built.
void ControllerMenuActions::correctDictation(const platform::system::UUID& entryID,
                                             const std::string& edited) {
    model_.correctDictation(entryID, edited);
}

void ControllerMenuActions::undoLastLearned() {
    model_.undoLastLearned();
}

void ControllerMenuActions::reloadModel() {
    model_.loadModel();
}

void ControllerMenuActions::openWindow() {
    // Calling an empty std::function throws, so without a callback the command does nothing.
    if (openWindow_) {
        openWindow_();
    }
}

void ControllerMenuActions::quit() {
    if (quit_) {
        quit_();
    }
}

}  // namespace talvoro::app

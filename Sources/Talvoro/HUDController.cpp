/*
 * Drives the status panel from a single phase value: show cancels any pending hide, sets the
 * phase, creates the panel when there is none and brings it forward. showListening and notice both
 * go through show, adding the level reset before it and the timed hide after it. hide sets the
 * phase to hidden, which is how the next show knows to place the panel again.
 */
#include "Talvoro/HUDController.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace talvoro {

HUDController::HUDController(HUDDisplay& display, platform::concurrency::MainQueue& mainQueue)
    : display_(display), mainQueue_(mainQueue) {}

HUDController::~HUDController() = default;

void HUDController::showListening(bool handsFree) {
    if (model_.phase.value().kind() != HUDModel::Phase::Case::listening) {
        model_.target = 0;
        model_.smoothed = 0;
        model_.lastFrame = 0;
    }
    model_.handsFree.set(handsFree);
    show(HUDModel::Phase::listening());
}

void HUDController::show(HUDModel::Phase phase) {
    hideWork_.cancel();
    // Read before the phase is overwritten; a change between visible phases then leaves the panel
    // where it is, even if the pointer has moved to another screen.
    const bool wasHidden = model_.phase.value().kind() == HUDModel::Phase::Case::hidden;
    model_.phase.set(std::move(phase));
    if (!panel_) {
        panel_ = display_.makePanel(model_, kPanelSize);
    }
    if (!panel_) {
        return;
    }
    if (wasHidden) {
        position(*panel_);
    }
    panel_->orderFrontWithoutActivating();
}

void HUDController::notice(std::string text, double seconds) {
    show(HUDModel::Phase::notice(std::move(text)));
    // A duration that is not a positive number hides at the next turn of the queue.
    const double delay = seconds > 0 && std::isfinite(seconds) ? seconds : 0;
    // Scheduled after show, which cancels the hide of an earlier notice and would cancel this one
    // too.
    hideWork_ = mainQueue_.schedule(
        std::chrono::duration_cast<platform::time::Clock::Duration>(
            std::chrono::duration<double>(delay)),
        std::nullopt, [weak = std::weak_ptr<int>(lifetime_), this] {
            if (weak.lock()) {
                hide();
            }
        });
}

void HUDController::hide() {
    hideWork_.cancel();
    model_.phase.set(HUDModel::Phase::hidden());
    if (panel_) {
        panel_->orderOut();
    }
}

void HUDController::position(HUDPanel& panel) {
    const auto origin = panelOrigin(display_.mouseLocation(), display_.screens(),
                                    display_.mainScreen(), kPanelSize);
    // Without a screen the panel keeps where it was.
    if (origin) {
        panel.setOrigin(*origin);
    }
}

std::optional<HUDPoint> HUDController::panelOrigin(HUDPoint mouse,
                                                   const std::vector<HUDScreen>& screens,
                                                   const std::optional<HUDScreen>& mainScreen,
                                                   HUDSize panelSize) {
    std::optional<HUDScreen> screen;
    for (const auto& candidate : screens) {
        // The whole frame is tested, not the usable area, so a pointer over the dock still picks
        // its screen.
        if (candidate.frame.contains(mouse)) {
            screen = candidate;
            break;
        }
    }
    if (!screen) {
        screen = mainScreen;
    }
    if (!screen) {
        return std::nullopt;
    }
    // For a usable area from (0, 0) to (1920, 1040) and a panel of 360 by 64, x is 960 - 180 = 780
    // and y is 1040 - 24 - 64 = 952.
    const HUDRect& area = screen->visibleFrame;
    // y grows downward here, so the bottom margin is measured up from the area's bottom edge.
    return HUDPoint{area.midX() - panelSize.width / 2,
                    area.maxY() - kBottomMargin - panelSize.height};
}

}  // namespace talvoro

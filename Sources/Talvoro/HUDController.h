#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Talvoro/HUDDisplay.h"
#include "Talvoro/HUDGeometry.h"
#include "Talvoro/HUDModel.h"

namespace talvoro {

// The floating status panel: a live waveform while listening (with a lock in hands-free
// mode), pulsing dots while transcribing, and short notices that hide themselves. The panel
// appears at the bottom of the screen that holds the pointer, never takes focus and ignores
// the mouse.
//
// The dictation controller drives it, on the main thread only: hidden, then listening at a
// press, transcribing when the capture ends, hidden when the dictation is delivered; a notice
// may take the place of any of these.
class HUDController {
  public:
    // The panel's size, and how far above the bottom of the screen's usable area it sits
    // (above the dock or the bottom panel).
    static constexpr HUDSize kPanelSize{360, 64};
    static constexpr double kBottomMargin = 24;

    // `display` and `mainQueue` must outlive the controller; the panel's hiding is scheduled
    // on `mainQueue`.
    HUDController(HUDDisplay& display, platform::concurrency::MainQueue& mainQueue);
    ~HUDController();
    HUDController(const HUDController&) = delete;
    HUDController& operator=(const HUDController&) = delete;

    HUDModel& model() { return model_; }
    const HUDModel& model() const { return model_; }
    // The panel, made on the first show; null before.
    HUDPanel* panel() const { return panel_.get(); }

    // Shows the waveform: unless already listening, the level starts again from 0; then
    // hands-free mode is set and the phase shown. Called at a press (false) and when
    // hands-free mode latches (true).
    void showListening(bool handsFree);

    // Shows the phase: a pending hiding is cancelled; the panel is made on first use, placed
    // under the pointer when it was hidden, and brought to the front without activating the
    // application.
    void show(HUDModel::Phase phase);

    // Shows the text as a notice and hides the panel `seconds` later, unless a show, another
    // notice or a hide comes first.
    void notice(std::string text, double seconds);

    // Hides the panel (it is kept for the next show) and cancels a pending hiding.
    void hide();

    // Where the panel's top left corner goes: horizontally centred on the usable area of the
    // first screen that holds the pointer (else of the main screen), kBottomMargin above that
    // area's bottom; none when there is no screen.
    static std::optional<HUDPoint> panelOrigin(HUDPoint mouse, const std::vector<HUDScreen>& screens,
                                               const std::optional<HUDScreen>& mainScreen,
                                               HUDSize panelSize);

  private:
    void position(HUDPanel& panel);

    HUDDisplay& display_;
    platform::concurrency::MainQueue& mainQueue_;
    HUDModel model_;
    // After the model, which its view observes: it goes first.
    std::unique_ptr<HUDPanel> panel_;
    platform::concurrency::MainTimer hideWork_;
    // The hiding holds it weakly, and does nothing once the controller is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace talvoro

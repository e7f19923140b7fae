#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/Time/Clock.h"
#include "Talvoro/HUDDisplay.h"

class QWidget;

namespace talvoro::app {

// The status panel on the Qt desktop: a frameless window that floats above the others, never
// takes the keyboard or activates the application, lets the mouse through to what lies under
// it and stays off the taskbar and out of window cycling. While shown it redraws the pill with
// the waveform, the dots or the notice on every display frame; hidden, it draws nothing.
//
// The desktop's screens and pointer are Qt's, in its device-independent pixels, which are the
// panel's points. Used on Qt's thread only, after the QApplication is made.
class QtHUDDisplay final : public HUDDisplay {
  public:
    // The frames' times are read from `clock`.
    explicit QtHUDDisplay(
        std::shared_ptr<platform::time::Clock> clock = platform::time::currentClock());
    ~QtHUDDisplay() override;

    std::unique_ptr<HUDPanel> makePanel(HUDModel& model, HUDSize contentSize) override;
    HUDPoint mouseLocation() override;
    std::vector<HUDScreen> screens() override;
    std::optional<HUDScreen> mainScreen() override;

  private:
    std::shared_ptr<platform::time::Clock> clock_;
};

// The window of a panel this display made, for tests and for the program's own checks; null
// for a panel of another display.
QWidget* hudPanelWindow(HUDPanel& panel);

}  // namespace talvoro::app

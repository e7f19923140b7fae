#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Talvoro/HUDGeometry.h"
#include "Talvoro/HUDModel.h"

namespace talvoro {

// The status panel's window. The display makes it hidden; the controller places it, brings it
// to the front and orders it out, and keeps it for reuse. Used on the main thread only.
class HUDPanel {
  public:
    virtual ~HUDPanel() = default;

    // Moves the panel so that its top left corner is at the point.
    virtual void setOrigin(HUDPoint origin) = 0;
    // Shows the panel above other windows without activating the application: the
    // application that has the keyboard keeps it.
    virtual void orderFrontWithoutActivating() = 0;
    // Hides the panel.
    virtual void orderOut() = 0;
};

// The desktop as the status panel sees it: the pointer, the screens, and the maker of the
// panel's window. Used on the main thread only.
class HUDDisplay {
  public:
    virtual ~HUDDisplay() = default;

    // Makes the panel: a window of `contentSize`, without a frame, a background or a shadow of
    // its own, floating above normal windows at the level of status windows, on every
    // workspace and beside full-screen windows, left out of window cycling, ignoring the mouse,
    // never taking focus or activating the application, not hidden when the application is
    // inactive. It hosts the panel's view of `model` (the status panel's drawings), which fills
    // it and follows its size; the model outlives the panel. It starts hidden.
    virtual std::unique_ptr<HUDPanel> makePanel(HUDModel& model, HUDSize contentSize) = 0;

    // Where the mouse pointer is.
    virtual HUDPoint mouseLocation() = 0;
    // The screens, in the desktop's order.
    virtual std::vector<HUDScreen> screens() = 0;
    // The screen the desktop counts as its main one; none when there is no screen.
    virtual std::optional<HUDScreen> mainScreen() = 0;
};

}  // namespace talvoro

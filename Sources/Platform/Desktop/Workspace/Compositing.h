#pragma once

#include <string>

namespace platform::workspace {

// Whether a compositing manager runs on the X display ("" for the DISPLAY variable's): one
// owns the screen's "_NET_WM_CM_S<n>" selection. Only then do the transparent parts of a
// window show what lies under it; without one they are black. False when the display cannot
// be reached.
bool compositingManagerRuns(const std::string& display = {});

}  // namespace platform::workspace

#pragma once

#include <optional>
#include <string>

namespace talvoro::app {

// Why the application cannot show itself in this session, in words for the user: DISPLAY is
// not set, or the X server it names does not answer. None when the X11 session is there.
// Made without Qt, which would end the process on its own terms when there is no display.
std::optional<std::string> graphicalSessionProblem();

}  // namespace talvoro::app

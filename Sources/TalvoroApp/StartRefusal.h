#pragma once

#include <string>

namespace talvoro::app {

// Tells the user in a window why this process does not start (there is no folder of the user's
// alone to keep the history in, or another copy already runs), and returns once the user has
// closed it. Called on the main thread, after the QApplication is made; the window's object
// name is "startRefusal".
void showStartRefusal(const std::string& text);

}  // namespace talvoro::app

/*
 * Forwards each received() call straight to the stored handler, and ignores it if the handler is
 * empty.
 */
#include "TalvoroApp/ShowWindowReceiver.h"

#include <utility>

namespace talvoro::app {

ShowWindowReceiver::ShowWindowReceiver(std::function<void()> handler)
    : handler_(std::move(handler)) {}

void ShowWindowReceiver::received() {
    if (handler_) {
        handler_();
    }
}

}  // namespace talvoro::app

/*
 * Carries a request from the bus to the main queue, and from there to the function set last. That
 * function sits in a shared holder whose content answerWith() replaces, so handlers given out
 * earlier see the change.
 */
#include "TalvoroApp/ShowWindowRequests.h"

#include <string>
#include <utility>

#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"

namespace talvoro::app {

ShowWindowRequests::ShowWindowRequests(std::shared_ptr<platform::concurrency::MainQueue> mainQueue)
    : mainQueue_(std::move(mainQueue)) {}

std::function<void()> ShowWindowRequests::handler() const {
    return [queue = mainQueue_, weak = std::weak_ptr<std::function<void()>>(showWindow_)] {
        queue->async([weak] {
            // Looked up when the queued work runs, so a request queued before answerWith() is
            // still answered if its turn comes after.
            const auto showWindow = weak.lock();
            if (!showWindow || !*showWindow) {
                return;
            }
            const platform::log::Logger log(std::string(AppIdentity::kIdentifier), "app");
            log.log(platform::log::LogType::info,
                    "The main window was asked for by a later launch");
            (*showWindow)();
        });
    };
}

void ShowWindowRequests::answerWith(std::function<void()> showWindow) {
    *showWindow_ = std::move(showWindow);
}

}  // namespace talvoro::app

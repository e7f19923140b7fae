/*
 * Keeps track of which window holds the keyboard and, when one of the application's own does, asks
 * for the last foreign window to be activated. Callers queue in waiting_ until a focus change, a
 * refused request or the time limit ends the wait; finish then gives them all the same answer.
 * start must come first, since the tracked windows are set only there and by the observer it
 * installs.
 */
#include "Talvoro/FocusHandBack.h"

#include <utility>

namespace talvoro {

using platform::workspace::SessionWindow;

std::shared_ptr<FocusHandBack> FocusHandBack::create(platform::workspace::WindowFocus& focus,
                                                     platform::concurrency::MainQueue& mainQueue,
                                                     std::int32_t ownProcess) {
    return std::shared_ptr<FocusHandBack>(new FocusHandBack(focus, mainQueue, ownProcess));
}

FocusHandBack::FocusHandBack(platform::workspace::WindowFocus& focus,
                             platform::concurrency::MainQueue& mainQueue, std::int32_t ownProcess)
    : focus_(focus), mainQueue_(mainQueue), ownProcess_(ownProcess) {}

void FocusHandBack::start() {
    // Observed first, so that no change after the reading goes unheard.
    subscription_ =
        focus_.observe(mainQueue_, [weak = weak_from_this()](std::optional<SessionWindow> window) {
            if (const auto self = weak.lock()) {
                self->focusChanged(window);
            }
        });
    focused_ = focus_.focusedWindow();
    if (focused_ && !isOwn(focused_)) {
        lastOther_ = focused_;
    }
}

bool FocusHandBack::isOwn(const std::optional<SessionWindow>& window) const {
    return window && window->processID == ownProcess_;
}

void FocusHandBack::focusChanged(std::optional<SessionWindow> window) {
    focused_ = window;
    // A report of no window, or of an own one, leaves lastOther_ as it was and the waiting callers
    // waiting.
    if (!window || isOwn(window)) {
        return;
    }
    lastOther_ = window;
    if (!waiting_.empty()) {
        finish(true);
    }
}

void FocusHandBack::whenTheKeyboardIsAway(std::function<void(bool away)> then) {
    // An unknown focus does not count as an own window, so the caller is answered at once.
    if (!isOwn(focused_)) {
        then(true);
        return;
    }
    waiting_.push_back(std::move(then));
    // The first caller has already made the request and set the limit.
    if (waiting_.size() > 1) {
        return;
    }
    if (!lastOther_ || !focus_.activate(*lastOther_)) {
        finish(false);
        return;
    }
    limit_ = mainQueue_.schedule(platform::concurrency::RunLoopMode::common, kLimit, std::nullopt,
                                 [weak = weak_from_this()] {
                                     if (const auto self = weak.lock()) {
                                         self->finish(false);
                                     }
                                 });
}

void FocusHandBack::finish(bool away) {
    // Otherwise a limit left from this wait could end a later one too early with false.
    limit_.cancel();
    // A caller may ask again from inside its own call: that one starts afresh.
    auto waiting = std::exchange(waiting_, {});
    for (auto& then : waiting) {
        then(away);
    }
}

}  // namespace talvoro

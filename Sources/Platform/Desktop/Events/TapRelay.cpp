/*
 * Carries events from a backend's thread to a callback on a run loop and brings the verdict back.
 * ask() queues a task and sleeps on a condition variable until State::run() stores the answer or
 * remove() ends the wait; tell() queues the same task and returns. The enabled flag and
 * swallowable keys are only stored here: callers must check them before asking.
 */
#include "Platform/Desktop/Events/TapRelay.h"

#include <condition_variable>
#include <mutex>

namespace platform::events {

// Shared with the queued tasks, so a task that runs after the relay is destroyed still finds valid
// state and sees `removed`.
struct TapRelay::State {
    concurrency::RunLoop* runLoop = nullptr;
    concurrency::RunLoopMode mode = concurrency::RunLoopMode::defaultMode;
    KeyEventTapCallback callback;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool removed = false;
    bool enabled = true;
    bool callbackRunning = false;
    std::set<KeyCode> swallowable;

    // Runs the callback unless the tap is gone; reports the verdict through `answer`.
    void run(const KeyEvent& event, const std::shared_ptr<std::optional<TapVerdict>>& answer) {
        {
            std::lock_guard lock(mutex);
            if (removed) {
                *answer = TapVerdict::pass;
                changed.notify_all();
                return;
            }
            callbackRunning = true;
        }
        // Runs without the mutex, so the callback can change this tap's settings or remove it.
        // callbackRunning marks this stretch for remove().
        const TapVerdict verdict = callback(event);
        std::lock_guard lock(mutex);
        callbackRunning = false;
        *answer = verdict;
        changed.notify_all();
    }
};

TapRelay::TapRelay(concurrency::RunLoop& runLoop, concurrency::RunLoopMode mode,
                   KeyEventTapCallback callback)
    : state_(std::make_shared<State>()) {
    state_->runLoop = &runLoop;
    state_->mode = mode;
    state_->callback = std::move(callback);
}

std::optional<TapVerdict> TapRelay::ask(const KeyEvent& event,
                                        std::optional<std::chrono::milliseconds> limit) {
    // Owned jointly with the task, as ask() may return on a timeout or removal before the task
    // writes its answer.
    auto answer = std::make_shared<std::optional<TapVerdict>>();
    state_->runLoop->perform(state_->mode,
                             [state = state_, answer, event] { state->run(event, answer); });
    state_->runLoop->wake();
    std::unique_lock lock(state_->mutex);
    // Checking `removed` as well ends the wait even if the run loop never gets to the task.
    const auto ready = [&] { return answer->has_value() || state_->removed; };
    if (limit) {
        if (!state_->changed.wait_for(lock, *limit, ready)) {
            return std::nullopt;
        }
    } else {
        state_->changed.wait(lock, ready);
    }
    // Empty only when removal ended the wait before a verdict came; the event then passes.
    return answer->value_or(TapVerdict::pass);
}

void TapRelay::tell(const KeyEvent& event) {
    // run() needs somewhere to write its verdict; nobody reads this one.
    auto answer = std::make_shared<std::optional<TapVerdict>>();
    state_->runLoop->perform(state_->mode,
                             [state = state_, answer, event] { state->run(event, answer); });
    state_->runLoop->wake();
}

void TapRelay::remove() {
    std::unique_lock lock(state_->mutex);
    state_->removed = true;
    state_->changed.notify_all();
    // On the run loop's own thread, waiting for a running callback would block the very thread
    // that has to finish it. On other threads the wait means that what the callback captured is no
    // longer in use by it on return.
    if (!state_->runLoop->isCurrent()) {
        state_->changed.wait(lock, [this] { return !state_->callbackRunning; });
    }
}

bool TapRelay::isRemoved() const {
    std::lock_guard lock(state_->mutex);
    return state_->removed;
}

void TapRelay::setEnabled(bool enabled) {
    std::lock_guard lock(state_->mutex);
    state_->enabled = enabled;
}

bool TapRelay::isEnabled() const {
    std::lock_guard lock(state_->mutex);
    return state_->enabled;
}

void TapRelay::setSwallowableKeys(std::set<KeyCode> keys) {
    std::lock_guard lock(state_->mutex);
    state_->swallowable = std::move(keys);
}

std::set<KeyCode> TapRelay::swallowableKeys() const {
    std::lock_guard lock(state_->mutex);
    return state_->swallowable;
}

bool TapRelay::isSwallowable(KeyCode key) const {
    std::lock_guard lock(state_->mutex);
    return state_->swallowable.contains(key);
}

}  // namespace platform::events

/*
 * Keeps one libpulse context alive on its own event-loop thread and turns what the server reports
 * into listener callbacks. connect() creates a context, whose state callback leads to
 * contextStateChanged(): on ready it subscribes to server events and fetches the default source,
 * and on failure it drops the context and arms a one-shot timer that leads back to connect().
 * Server events go through fetchServerInfo() to serverChanged(), which compares source names
 * before it notifies anyone. Requests from other threads hold the loop's lock, start an operation
 * and block in await() until a callback signals. The context, the timer and the listener lists
 * have no other guard than that lock.
 */
#include "Platform/Desktop/AudioCapture/PulseAudioConnection.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform::audiocapture {

namespace {

// In microseconds, as pa_timeval_add() takes it: an attempt that fails at 10.0 s is followed by
// the next one at about 11.0 s.
constexpr pa_usec_t kReconnectDelay = PA_USEC_PER_SEC;

// A reply to a request made by another thread: the request's callback fills it and wakes
// the waiting thread.
template <typename Value>
struct Reply {
    // The libpulse callback is a plain function with one data pointer, so the reply carries the
    // connection it has to signal.
    const PulseAudioConnection* connection;
    // Stays empty when the server reports a failure, which tells "no answer" from an answer that
    // is an empty value.
    std::optional<Value> value;
};

}  // namespace

// The loop's thread holds the lock while it dispatches callbacks, so only other threads take it
// here. The choice is kept in locked_, so the destructor undoes just what was done.
PulseAudioConnection::Lock::Lock(const PulseAudioConnection& connection)
    : mainloop_(connection.mainloop_), locked_(!connection.onLoopThread()) {
    if (locked_) {
        pa_threaded_mainloop_lock(mainloop_);
    }
}

PulseAudioConnection::Lock::~Lock() {
    if (locked_) {
        pa_threaded_mainloop_unlock(mainloop_);
    }
}

std::shared_ptr<PulseAudioConnection> PulseAudioConnection::open() {
    std::shared_ptr<PulseAudioConnection> connection(new PulseAudioConnection());
    // The constructor has already started the loop's thread, so from here on the context may be
    // touched only under the lock.
    const Lock lock(*connection);
    connection->connect();
    // Wait for the first answer, so that a server that is there is usable at once.
    while (connection->context_ != nullptr) {
        // A failed attempt sets context_ to null from the loop's thread while wait() has given up
        // the lock. Both the pointer and the state are therefore read again after each wake-up.
        const auto state = pa_context_get_state(connection->context_);
        if (!PA_CONTEXT_IS_GOOD(state) || state == PA_CONTEXT_READY) {
            break;
        }
        connection->wait();
    }
    return connection;
}

// The destructor does not run for an object whose constructor throws, so a loop that was created
// but did not start is freed here by hand.
PulseAudioConnection::PulseAudioConnection() : mainloop_(pa_threaded_mainloop_new()) {
    if (mainloop_ == nullptr) {
        throw std::runtime_error("cannot create the sound server's event loop");
    }
    pa_threaded_mainloop_set_name(mainloop_, "Talvoro audio capture");
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_free(mainloop_);
        throw std::runtime_error("cannot start the sound server's event loop");
    }
}

// Must run on a thread other than the loop's, since stopping the loop waits for that thread to
// end.
PulseAudioConnection::~PulseAudioConnection() {
    {
        const Lock lock(*this);
        // Set before anything is torn down: from now on scheduleReconnect() arms no new timer.
        closing_ = true;
        if (reconnectTimer_ != nullptr) {
            pa_threaded_mainloop_get_api(mainloop_)->time_free(reconnectTimer_);
            reconnectTimer_ = nullptr;
        }
        if (context_ != nullptr) {
            // Disconnecting changes the context's state. With the callback still set,
            // contextStateChanged() would run in the middle of this block and release the same
            // context.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    // The lock was given up at the end of the block above. The loop's thread needs it to finish,
    // so stopping while holding it would deadlock.
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

bool PulseAudioConnection::onLoopThread() const {
    return pa_threaded_mainloop_in_thread(mainloop_) != 0;
}

void PulseAudioConnection::signal() const {
    // The 0 means that the caller does not wait for the woken thread to take note, so a callback
    // can signal and go on.
    pa_threaded_mainloop_signal(mainloop_, 0);
}

void PulseAudioConnection::wait() const {
    // Gives up the lock while it sleeps and takes it again before it returns. Any signal ends it,
    // so callers check their own condition in a loop.
    pa_threaded_mainloop_wait(mainloop_);
}

pa_context* PulseAudioConnection::readyContext() const {
    // A context exists from connect() on, but accepts requests only once it is ready; while it is
    // still connecting this answers null.
    if (context_ == nullptr || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        return nullptr;
    }
    return context_;
}

// Takes over the caller's reference to the operation and releases it on each path. The result is
// true only for an operation that ran to its end, not for a cancelled one.
bool PulseAudioConnection::await(pa_operation* operation) const {
    if (operation == nullptr) {
        return false;
    }
    if (onLoopThread()) {
        // Cancelling keeps the callback from running later, when its data pointer, often a local
        // of the caller, would be dangling.
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return false;
    }
    // A failing context cancels its operations and wakes us through its state callback.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        wait();
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

// Connecting -----------------------------------------------------------------------------

void PulseAudioConnection::connect() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Talvoro");
    if (context_ == nullptr) {
        scheduleReconnect();
        return;
    }
    pa_context_set_state_callback(
        context_,
        [](pa_context*, void* self) {
            static_cast<PulseAudioConnection*>(self)->contextStateChanged();
        },
        this);
    // The session starts the server (or a compatible one); we never spawn one ourselves.
    // A refusal may already have failed the context through its state callback, which then
    // dropped it and planned the next attempt.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
        context_ != nullptr) {
        // The context refused at once and its callback has not dropped it, so it is dropped here.
        // Without the null check above, a context already released by contextStateChanged() would
        // be released twice.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_unref(context_);
        context_ = nullptr;
        scheduleReconnect();
    }
}

// Can be reached from several failure paths; the check on reconnectTimer_ keeps it to one pending
// attempt.
void PulseAudioConnection::scheduleReconnect() {
    if (closing_ || reconnectTimer_ != nullptr) {
        return;
    }
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, kReconnectDelay);
    auto* api = pa_threaded_mainloop_get_api(mainloop_);
    reconnectTimer_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* loop, pa_time_event* event, const timeval*, void* self) {
            auto& connection = *static_cast<PulseAudioConnection*>(self);
            loop->time_free(event);
            // Cleared before connect() runs. If that fails at once it calls scheduleReconnect(),
            // which would see the old pointer, return early and end the retries.
            connection.reconnectTimer_ = nullptr;
            if (!connection.closing_ && connection.context_ == nullptr) {
                connection.connect();
            }
        },
        this);
}

void PulseAudioConnection::contextStateChanged() {
    const auto state = pa_context_get_state(context_);
    // Wakes threads in open() and await(). They can't continue until this callback has returned
    // and the lock is free, so they see the final value of context_.
    signal();
    if (state == PA_CONTEXT_READY) {
        pa_context_set_subscribe_callback(
            context_,
            [](pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self) {
                // The event type packs the kind of object and the kind of change into one number;
                // the mask keeps the object part.
                if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) {
                    static_cast<PulseAudioConnection*>(self)->fetchServerInfo();
                }
            },
            this);
        if (auto* operation =
                pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr)) {
            // Gives up only our reference: the request itself goes on.
            pa_operation_unref(operation);
        }
        // The first answer on a new connection only sets the name to compare with, so a default
        // source that changed during the outage is announced by the restart alone.
        serverKnown_ = false;
        fetchServerInfo();
        // A connection made again after one was lost: the service went away and came back.
        if (std::exchange(everReady_, true)) {
            notify(HardwareEvent::serviceRestarted);
        }
        return;
    }
    if (PA_CONTEXT_IS_GOOD(state)) {
        return;
    }
    // Failed or ended: drop the context (its streams fail with it) and try again later.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_unref(context_);
    context_ = nullptr;
    scheduleReconnect();
}

// The default source --------------------------------------------------------------------

void PulseAudioConnection::fetchServerInfo() {
    if (context_ == nullptr) {
        return;
    }
    auto* operation = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* self) {
            static_cast<PulseAudioConnection*>(self)->serverChanged(info);
        },
        this);
    if (operation != nullptr) {
        pa_operation_unref(operation);
    }
}

void PulseAudioConnection::serverChanged(const pa_server_info* info) {
    signal();
    if (info == nullptr) {
        return;
    }
    std::string name = info->default_source_name != nullptr ? info->default_source_name : "";
    // Server events also come for other changes, such as a new default output, so the name
    // decides. From "mic" to "usb" notifies, "mic" to "mic" does not, and "mic" to no source at
    // all does, as the name becomes empty.
    const bool changed = serverKnown_ && name != defaultSource_;
    defaultSource_ = std::move(name);
    serverKnown_ = true;
    if (changed) {
        notify(HardwareEvent::defaultInputChanged);
    }
}

std::optional<std::string> PulseAudioConnection::defaultSourceName() const {
    pa_context* context = readyContext();
    if (context == nullptr) {
        return std::nullopt;
    }
    // Lives on this stack frame. That holds because await() returns only after the operation has
    // ended or been cancelled.
    Reply<std::string> reply{this, std::nullopt};
    const bool answered = await(pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto& answer = *static_cast<Reply<std::string>*>(data);
            if (info != nullptr) {
                answer.value =
                    info->default_source_name != nullptr ? info->default_source_name : "";
            }
            answer.connection->signal();
        },
        &reply));
    if (!answered || !reply.value || reply.value->empty()) {
        return std::nullopt;
    }
    return reply.value;
}

// Listeners and observers ----------------------------------------------------------------

ListenerID PulseAudioConnection::addListener(HardwareEvent event, std::function<void()> callback) {
    // Listeners and observers draw from the same counter, so an id of one kind never matches an
    // entry of the other. Removing an unknown id changes nothing.
    const ListenerID id = nextListenerID_++;
    listeners_.push_back({id, event, std::move(callback)});
    return id;
}

void PulseAudioConnection::removeListener(ListenerID listener) {
    std::erase_if(listeners_, [listener](const Listener& entry) { return entry.id == listener; });
}

ListenerID PulseAudioConnection::addConfigurationChangeObserver(
    std::function<void(EngineID)> callback) {
    const ListenerID id = nextListenerID_++;
    observers_.push_back({id, std::move(callback)});
    return id;
}

void PulseAudioConnection::removeConfigurationChangeObserver(ListenerID observer) {
    std::erase_if(observers_, [observer](const Observer& entry) { return entry.id == observer; });
}

void PulseAudioConnection::notify(HardwareEvent event) const {
    // A copy: the contract forbids callbacks to call back in, but a copy costs nothing here
    // and keeps the loop safe if one does.
    const auto listeners = listeners_;
    for (const auto& listener : listeners) {
        if (listener.event == event) {
            listener.callback();
        }
    }
}

void PulseAudioConnection::notifyConfigurationChange(EngineID engine) const {
    // Iterates over a copy, as notify() does: an observer removed during the round is still called
    // in it, and one added waits for the next.
    const auto observers = observers_;
    for (const auto& observer : observers) {
        observer.callback(engine);
    }
}

}  // namespace platform::audiocapture

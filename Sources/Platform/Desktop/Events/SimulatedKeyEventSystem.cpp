/*
 * Simulates a keyboard by keeping the set of held keys and queueing an event for each visible
 * change. Calls such as press() update the state under a mutex on the caller's thread, then hand
 * the finished event to the stream's timer queue. There deliver() asks the taps one after another
 * and, unless one swallows the event, records it and runs the receivers. Callbacks run without the
 * state mutex, so they can call back into this class. The stream has to stop before the state it
 * works on is destroyed.
 */
#include "Platform/Desktop/Events/SimulatedKeyEventSystem.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Events/ModifierKeys.h"
#include "Platform/Desktop/Events/SimulatedKeyboardLayout.h"
#include "Platform/Desktop/Events/TapRelay.h"
#include "Platform/Time/TimerQueue.h"

namespace platform::events {

// Everything the stream's thread and the public methods share. The mutex guards the plain state;
// `receiving` is a second lock, taken before the mutex wherever both are held.
struct SimulatedKeyEventSystem::Core {
    std::shared_ptr<time::Clock> clock;

    mutable std::mutex mutex;
    // Newest first: a new tap goes to the head of the stream.
    std::vector<std::shared_ptr<TapRelay>> taps;
    bool refusesTaps = false;
    std::set<KeyCode> down;
    // Kept apart from `down`, so hiding a key changes what the state queries answer but not which
    // events press() and release() make.
    std::set<KeyCode> hidden;
    bool capsLockOn = false;
    time::Clock::TimePoint lastInput;
    std::shared_ptr<const KeyboardLayout> layout = SimulatedKeyboardLayout::us();
    std::map<std::size_t, Receiver> receivers;
    std::size_t nextReceiver = 0;
    // Held while the receivers run, so that a receiver removed from another thread is not
    // running once its removal returns; recursive, as a receiver may remove itself.
    std::recursive_mutex receiving;
    std::vector<KeyEvent> delivered;

    // Last, so that its thread ends before the state above goes.
    std::unique_ptr<time::TimerQueue> stream;

    // The caller must hold the mutex. The toggle bit comes from capsLockOn alone, since
    // flagsWhileDown() answers 0 for Caps Lock; left Shift held with Caps Lock on gives alphaShift
    // | shift | leftShiftKey.
    EventFlags flagsLocked() const {
        EventFlags flags = capsLockOn ? eventflags::alphaShift : 0;
        for (const KeyCode key : down) {
            flags |= flagsWhileDown(key);
        }
        return flags;
    }

    // The event is copied into the task, so its flags stay those of the moment it was made,
    // however late it is delivered. The raw `this` holds because the stream ends before the rest
    // of Core.
    void send(const KeyEvent& event) {
        stream->async([this, event] { deliver(event); });
    }

    // Runs on the stream's thread, one event at a time; waiting for a tap here holds back the
    // events behind it.
    void deliver(const KeyEvent& event) {
        std::vector<std::shared_ptr<TapRelay>> enabledTaps;
        {
            std::lock_guard lock(mutex);
            // Works on a copy of the list, so the mutex is free while a callback runs and taps can
            // come and go meanwhile. The shared pointers keep a relay alive even if its tap is
            // destroyed during the loop.
            enabledTaps = taps;
        }
        for (const auto& tap : enabledTaps) {
            if (tap->isRemoved() || !tap->isEnabled()) {
                continue;
            }
            // Whether the key was held for swallowing when its event came: a grab changed by
            // the callback itself applies to later events.
            const bool swallowable = tap->isSwallowable(event.keyCode);
            // A swallowed event ends here: older taps are not asked, and it is neither recorded
            // nor received.
            if (tap->ask(event) == TapVerdict::swallow && swallowable) {
                return;
            }
        }
        const std::lock_guard receivingLock(receiving);
        // Receivers are copied out so that they run without the mutex; one that calls press() or
        // addReceiver() would otherwise deadlock.
        std::vector<Receiver> targets;
        {
            std::lock_guard lock(mutex);
            delivered.push_back(event);
            for (const auto& [id, receiver] : receivers) {
                targets.push_back(receiver);
            }
        }
        for (const auto& receiver : targets) {
            receiver(event);
        }
    }

    void notifyDisabled(KeyEventType reason) {
        std::vector<std::shared_ptr<TapRelay>> current;
        {
            std::lock_guard lock(mutex);
            current = taps;
        }
        for (const auto& tap : current) {
            if (tap->isRemoved() || !tap->isEnabled()) {
                continue;
            }
            // Disabled before the callback is told, so a callback that answers by enabling its tap
            // again is not overruled afterwards.
            tap->setEnabled(false);
            tap->ask(KeyEvent{reason, 0, 0, 0});
        }
    }
};

namespace {

class SimulatedTap final : public KeyEventTap {
  public:
    SimulatedTap(std::shared_ptr<TapRelay> relay,
                 std::function<void(const std::shared_ptr<TapRelay>&)> remove)
        : relay_(std::move(relay)), remove_(std::move(remove)) {}

    // The relay goes first: it wakes a stream waiting for this tap's verdict and stops further
    // callbacks. Only then does the tap leave the list.
    ~SimulatedTap() override {
        relay_->remove();
        remove_(relay_);
    }

    void setEnabled(bool enabled) override { relay_->setEnabled(enabled); }
    bool isEnabled() const override { return relay_->isEnabled(); }
    void setSwallowableKeys(std::set<KeyCode> keys) override {
        relay_->setSwallowableKeys(std::move(keys));
    }

  private:
    std::shared_ptr<TapRelay> relay_;
    std::function<void(const std::shared_ptr<TapRelay>&)> remove_;
};

}  // namespace

SimulatedKeyEventSystem::SimulatedKeyEventSystem(std::shared_ptr<time::Clock> clock)
    : core_(std::make_shared<Core>()) {
    core_->clock = std::move(clock);
    // Idle time counts from creation until the first input, so the clock must be set before this
    // line.
    core_->lastInput = core_->clock->now();
    core_->stream = std::make_unique<time::TimerQueue>("simulated key events", core_->clock);
}

SimulatedKeyEventSystem::~SimulatedKeyEventSystem() {
    // Ends the stream explicitly while core_ is still held, rather than leaving it to whoever
    // drops the last reference to Core.
    core_->stream.reset();
}

std::unique_ptr<KeyEventTap> SimulatedKeyEventSystem::createTap(concurrency::RunLoop& runLoop,
                                                                concurrency::RunLoopMode mode,
                                                                KeyEventTapCallback callback) {
    {
        std::lock_guard lock(core_->mutex);
        if (core_->refusesTaps) {
            return nullptr;
        }
    }
    auto tap = std::make_shared<TapRelay>(runLoop, mode, std::move(callback));
    {
        std::lock_guard lock(core_->mutex);
        // Inserting at the front gives the newest tap the first say on an event.
        core_->taps.insert(core_->taps.begin(), tap);
    }
    // A weak reference, so a tap does not keep Core alive, and removing one after Core has gone
    // does nothing.
    std::weak_ptr<Core> weakCore = core_;
    return std::make_unique<SimulatedTap>(tap,
                                          [weakCore](const std::shared_ptr<TapRelay>& removed) {
                                              if (const auto core = weakCore.lock()) {
                                                  std::lock_guard lock(core->mutex);
                                                  std::erase(core->taps, removed);
                                              }
                                          });
}

bool SimulatedKeyEventSystem::isKeyDown(KeyCode key) {
    std::lock_guard lock(core_->mutex);
    return core_->down.contains(key) && !core_->hidden.contains(key);
}

EventFlags SimulatedKeyEventSystem::currentFlags() {
    std::lock_guard lock(core_->mutex);
    EventFlags flags = core_->flagsLocked();
    // Clears the bits of keys that are both held and hidden. Hiding Caps Lock leaves alphaShift
    // alone, as flagsWhileDown() gives it no bits.
    for (const KeyCode key : core_->hidden) {
        if (core_->down.contains(key)) {
            flags &= ~flagsWhileDown(key);
        }
    }
    return flags;
}

void SimulatedKeyEventSystem::post(const KeyEvent& event) {
    // Only key downs and key ups can be posted; flagsChanged and the tap-disabled types are
    // dropped silently.
    if (event.type != KeyEventType::keyDown && event.type != KeyEventType::keyUp) {
        return;
    }
    KeyEvent posted = event;
    // Any user data other than the application's own marker is reset to 0, so a tap can tell only
    // marked posts from the rest.
    if (posted.sourceUserData != talvoroEventMarker) {
        posted.sourceUserData = 0;
    }
    core_->send(posted);
}

std::shared_ptr<const KeyboardLayout> SimulatedKeyEventSystem::currentLayout() {
    std::lock_guard lock(core_->mutex);
    return core_->layout;
}

std::optional<double> SimulatedKeyEventSystem::secondsSinceLastInput() {
    std::lock_guard lock(core_->mutex);
    return std::chrono::duration<double>(core_->clock->now() - core_->lastInput).count();
}

void SimulatedKeyEventSystem::press(KeyCode key) {
    KeyEvent event;
    {
        std::lock_guard lock(core_->mutex);
        core_->lastInput = core_->clock->now();
        // insert() reports false for a key already in the set, which is how a repeat is
        // recognised.
        const bool wasDown = !core_->down.insert(key).second;
        if (isModifierKey(key)) {
            // A repeated modifier makes no event, and Caps Lock does not toggle again until it has
            // been released. The idle time has been reset all the same.
            if (wasDown) {
                return;
            }
            if (key == keycodes::capsLock) {
                core_->capsLockOn = !core_->capsLockOn;
            }
            event.type = KeyEventType::flagsChanged;
        } else {
            event.type = KeyEventType::keyDown;
        }
        event.keyCode = key;
        // Read after the key was added and Caps Lock toggled, so the event shows the new state:
        // pressing left Shift alone carries shift | leftShiftKey.
        event.flags = core_->flagsLocked();
    }
    core_->send(event);
}

void SimulatedKeyEventSystem::release(KeyCode key) {
    KeyEvent event;
    {
        std::lock_guard lock(core_->mutex);
        core_->lastInput = core_->clock->now();
        // Releasing a key that is not down still counts as input but sends nothing.
        if (core_->down.erase(key) == 0) {
            return;
        }
        event.type = isModifierKey(key) ? KeyEventType::flagsChanged : KeyEventType::keyUp;
        event.keyCode = key;
        // Read after the key was erased. With both Shift keys held, releasing the left one still
        // carries shift | rightShiftKey.
        event.flags = core_->flagsLocked();
    }
    core_->send(event);
}

void SimulatedKeyEventSystem::type(KeyCode key) {
    press(key);
    release(key);
}

void SimulatedKeyEventSystem::releaseUnseen(KeyCode key) {
    std::lock_guard lock(core_->mutex);
    core_->lastInput = core_->clock->now();
    // With the key gone from `down`, a later release() finds nothing to erase and sends no event
    // either.
    core_->down.erase(key);
}

void SimulatedKeyEventSystem::hideKeyState(KeyCode key, bool hidden) {
    std::lock_guard lock(core_->mutex);
    if (hidden) {
        core_->hidden.insert(key);
    } else {
        core_->hidden.erase(key);
    }
}

void SimulatedKeyEventSystem::inject(const KeyEvent& event) {
    {
        std::lock_guard lock(core_->mutex);
        core_->lastInput = core_->clock->now();
    }
    core_->send(event);
}

void SimulatedKeyEventSystem::noteInput() {
    std::lock_guard lock(core_->mutex);
    core_->lastInput = core_->clock->now();
}

void SimulatedKeyEventSystem::disableTaps(KeyEventType reason) {
    // Queued behind the events already sent, so those still meet enabled taps. A raw pointer
    // suffices, as the stream's thread ends before Core's state goes.
    core_->stream->async([core = core_.get(), reason] { core->notifyDisabled(reason); });
}

void SimulatedKeyEventSystem::setRefusesTaps(bool refuses) {
    std::lock_guard lock(core_->mutex);
    // Affects later createTap() calls only; installed taps keep working.
    core_->refusesTaps = refuses;
}

void SimulatedKeyEventSystem::setLayout(std::shared_ptr<const KeyboardLayout> layout) {
    std::lock_guard lock(core_->mutex);
    core_->layout = std::move(layout);
}

std::size_t SimulatedKeyEventSystem::addReceiver(Receiver receiver) {
    std::lock_guard lock(core_->mutex);
    // Ids count up and are not reused, so a stale id cannot remove a newer receiver.
    const std::size_t id = core_->nextReceiver++;
    core_->receivers.emplace(id, std::move(receiver));
    return id;
}

void SimulatedKeyEventSystem::removeReceiver(std::size_t id) {
    // Waits for a delivery in progress on another thread. Taking this lock before the mutex
    // matches deliver(); the reverse order could deadlock.
    const std::lock_guard receivingLock(core_->receiving);
    std::lock_guard lock(core_->mutex);
    core_->receivers.erase(id);
}

std::vector<KeyEvent> SimulatedKeyEventSystem::deliveredEvents() const {
    std::lock_guard lock(core_->mutex);
    return core_->delivered;
}

void SimulatedKeyEventSystem::clearDeliveredEvents() {
    std::lock_guard lock(core_->mutex);
    core_->delivered.clear();
}

std::set<KeyCode> SimulatedKeyEventSystem::swallowableKeys() const {
    std::vector<std::shared_ptr<TapRelay>> taps;
    {
        std::lock_guard lock(core_->mutex);
        // Copied first, so that no relay's lock is taken while the system's mutex is held.
        taps = core_->taps;
    }
    std::set<KeyCode> keys;
    for (const auto& tap : taps) {
        if (tap->isEnabled() && !tap->isRemoved()) {
            const auto tapKeys = tap->swallowableKeys();
            keys.insert(tapKeys.begin(), tapKeys.end());
        }
    }
    return keys;
}

std::size_t SimulatedKeyEventSystem::installedTapCount() const {
    std::lock_guard lock(core_->mutex);
    // Disabled taps count too; a tap leaves the list when its handle is destroyed.
    return core_->taps.size();
}

bool SimulatedKeyEventSystem::drain(std::chrono::milliseconds safetyLimit) {
    return core_->stream->drain(safetyLimit);
}

}  // namespace platform::events

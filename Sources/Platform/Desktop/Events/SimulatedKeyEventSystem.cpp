#include "Platform/Desktop/Events/SimulatedKeyEventSystem.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Events/ModifierKeys.h"
#include "Platform/Desktop/Events/SimulatedKeyboardLayout.h"
#include "Platform/Time/TimerQueue.h"

namespace platform::events {

namespace {

// One tap's state, shared by its handle, the stream and the blocks on its run loop.
struct TapCore {
    concurrency::RunLoop* runLoop = nullptr;
    concurrency::RunLoopMode mode = concurrency::RunLoopMode::defaultMode;
    KeyEventTapCallback callback;

    std::mutex mutex;
    std::condition_variable changed;
    bool removed = false;
    bool enabled = true;
    bool callbackRunning = false;
    std::set<KeyCode> swallowable;

    // Runs the callback on the tap's run loop and waits for its verdict; a tap removed
    // meanwhile lets the event pass.
    TapVerdict ask(const std::shared_ptr<TapCore>& self, const KeyEvent& event) {
        struct Answer {
            std::optional<TapVerdict> verdict;
        };
        auto answer = std::make_shared<Answer>();
        runLoop->perform(mode, [self, answer, event] {
            {
                std::unique_lock lock(self->mutex);
                if (self->removed) {
                    answer->verdict = TapVerdict::pass;
                    self->changed.notify_all();
                    return;
                }
                self->callbackRunning = true;
            }
            const TapVerdict verdict = self->callback(event);
            std::lock_guard lock(self->mutex);
            self->callbackRunning = false;
            answer->verdict = verdict;
            self->changed.notify_all();
        });
        runLoop->wake();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return answer->verdict.has_value() || removed; });
        return answer->verdict.value_or(TapVerdict::pass);
    }
};

}  // namespace

struct SimulatedKeyEventSystem::Core {
    std::shared_ptr<time::Clock> clock;

    mutable std::mutex mutex;
    // Newest first: a new tap goes to the head of the stream.
    std::vector<std::shared_ptr<TapCore>> taps;
    bool refusesTaps = false;
    std::set<KeyCode> down;
    std::set<KeyCode> hidden;
    bool capsLockOn = false;
    time::Clock::TimePoint lastInput;
    std::shared_ptr<const KeyboardLayout> layout = SimulatedKeyboardLayout::us();
    std::map<std::size_t, Receiver> receivers;
    std::size_t nextReceiver = 0;
    std::vector<KeyEvent> delivered;

    // Last, so that its thread ends before the state above goes.
    std::unique_ptr<time::TimerQueue> stream;

    EventFlags flagsLocked() const {
        EventFlags flags = capsLockOn ? eventflags::alphaShift : 0;
        for (const KeyCode key : down) {
            flags |= flagsWhileDown(key);
        }
        return flags;
    }

    void send(const KeyEvent& event) {
        stream->async([this, event] { deliver(event); });
    }

    void deliver(const KeyEvent& event) {
        std::vector<std::shared_ptr<TapCore>> enabledTaps;
        {
            std::lock_guard lock(mutex);
            enabledTaps = taps;
        }
        for (const auto& tap : enabledTaps) {
            // Whether the key was held for swallowing when its event came: a grab changed by
            // the callback itself applies to later events.
            bool swallowable = false;
            {
                std::lock_guard lock(tap->mutex);
                if (tap->removed || !tap->enabled) {
                    continue;
                }
                swallowable = tap->swallowable.contains(event.keyCode);
            }
            if (tap->ask(tap, event) == TapVerdict::swallow && swallowable) {
                return;
            }
        }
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
        std::vector<std::shared_ptr<TapCore>> current;
        {
            std::lock_guard lock(mutex);
            current = taps;
        }
        for (const auto& tap : current) {
            {
                std::lock_guard lock(tap->mutex);
                if (tap->removed || !tap->enabled) {
                    continue;
                }
                tap->enabled = false;
            }
            tap->ask(tap, KeyEvent{reason, 0, 0, 0});
        }
    }
};

namespace {

class SimulatedTap final : public KeyEventTap {
  public:
    SimulatedTap(std::shared_ptr<TapCore> core, std::weak_ptr<void> owner,
                 std::function<void(const std::shared_ptr<TapCore>&)> remove)
        : core_(std::move(core)), owner_(std::move(owner)), remove_(std::move(remove)) {}

    ~SimulatedTap() override {
        {
            std::unique_lock lock(core_->mutex);
            core_->removed = true;
            core_->changed.notify_all();
            if (!core_->runLoop->isCurrent()) {
                core_->changed.wait(lock, [this] { return !core_->callbackRunning; });
            }
        }
        if (owner_.lock()) {
            remove_(core_);
        }
    }

    void setEnabled(bool enabled) override {
        std::lock_guard lock(core_->mutex);
        core_->enabled = enabled;
    }

    bool isEnabled() const override {
        std::lock_guard lock(core_->mutex);
        return core_->enabled;
    }

    void setSwallowableKeys(std::set<KeyCode> keys) override {
        std::lock_guard lock(core_->mutex);
        core_->swallowable = std::move(keys);
    }

  private:
    std::shared_ptr<TapCore> core_;
    std::weak_ptr<void> owner_;
    std::function<void(const std::shared_ptr<TapCore>&)> remove_;
};

}  // namespace

SimulatedKeyEventSystem::SimulatedKeyEventSystem(std::shared_ptr<time::Clock> clock)
    : core_(std::make_shared<Core>()) {
    core_->clock = std::move(clock);
    core_->lastInput = core_->clock->now();
    core_->stream = std::make_unique<time::TimerQueue>("simulated key events", core_->clock);
}

SimulatedKeyEventSystem::~SimulatedKeyEventSystem() {
    core_->stream.reset();
}

std::unique_ptr<KeyEventTap> SimulatedKeyEventSystem::createTap(concurrency::RunLoop& runLoop,
                                                                concurrency::RunLoopMode mode,
                                                                KeyEventTapCallback callback) {
    auto tap = std::make_shared<TapCore>();
    tap->runLoop = &runLoop;
    tap->mode = mode;
    tap->callback = std::move(callback);
    {
        std::lock_guard lock(core_->mutex);
        if (core_->refusesTaps) {
            return nullptr;
        }
        core_->taps.insert(core_->taps.begin(), tap);
    }
    std::weak_ptr<Core> weakCore = core_;
    return std::make_unique<SimulatedTap>(tap, std::weak_ptr<void>(core_),
                                          [weakCore](const std::shared_ptr<TapCore>& removed) {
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
    for (const KeyCode key : core_->hidden) {
        if (core_->down.contains(key)) {
            flags &= ~flagsWhileDown(key);
        }
    }
    return flags;
}

void SimulatedKeyEventSystem::post(const KeyEvent& event) {
    if (event.type != KeyEventType::keyDown && event.type != KeyEventType::keyUp) {
        return;
    }
    KeyEvent posted = event;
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
        const bool wasDown = !core_->down.insert(key).second;
        if (isModifierKey(key)) {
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
        event.flags = core_->flagsLocked();
    }
    core_->send(event);
}

void SimulatedKeyEventSystem::release(KeyCode key) {
    KeyEvent event;
    {
        std::lock_guard lock(core_->mutex);
        core_->lastInput = core_->clock->now();
        if (core_->down.erase(key) == 0) {
            return;
        }
        event.type = isModifierKey(key) ? KeyEventType::flagsChanged : KeyEventType::keyUp;
        event.keyCode = key;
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
    core_->stream->async([core = core_.get(), reason] { core->notifyDisabled(reason); });
}

void SimulatedKeyEventSystem::setRefusesTaps(bool refuses) {
    std::lock_guard lock(core_->mutex);
    core_->refusesTaps = refuses;
}

void SimulatedKeyEventSystem::setLayout(std::shared_ptr<const KeyboardLayout> layout) {
    std::lock_guard lock(core_->mutex);
    core_->layout = std::move(layout);
}

std::size_t SimulatedKeyEventSystem::addReceiver(Receiver receiver) {
    std::lock_guard lock(core_->mutex);
    const std::size_t id = core_->nextReceiver++;
    core_->receivers.emplace(id, std::move(receiver));
    return id;
}

void SimulatedKeyEventSystem::removeReceiver(std::size_t id) {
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
    std::vector<std::shared_ptr<TapCore>> taps;
    {
        std::lock_guard lock(core_->mutex);
        taps = core_->taps;
    }
    std::set<KeyCode> keys;
    for (const auto& tap : taps) {
        std::lock_guard lock(tap->mutex);
        if (tap->enabled && !tap->removed) {
            keys.insert(tap->swallowable.begin(), tap->swallowable.end());
        }
    }
    return keys;
}

std::size_t SimulatedKeyEventSystem::installedTapCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->taps.size();
}

bool SimulatedKeyEventSystem::drain(std::chrono::milliseconds safetyLimit) {
    return core_->stream->drain(safetyLimit);
}

}  // namespace platform::events

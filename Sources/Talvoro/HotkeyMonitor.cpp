#include "Talvoro/HotkeyMonitor.h"

#include <set>
#include <utility>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Time/ReferenceDate.h"

namespace talvoro {

namespace {

using platform::concurrency::RunLoop;
using platform::concurrency::RunLoopMode;
using platform::events::EventFlags;
using platform::events::KeyEvent;
using platform::events::KeyEventType;
using platform::events::TapVerdict;
namespace eventflags = platform::events::eventflags;
namespace keycodes = platform::events::keycodes;

// The modifier bits that decide whether a modifier change while the key is held is a chord.
// Right Option is itself a modifier: while it is the held key, the Option bit it keeps set says
// nothing new, unless left Option is down as well.
EventFlags chordModifiers(EventFlags flags, Hotkey hotkey) {
    EventFlags modifiers = flags & eventflags::shortcutModifiers;
    if (hotkey == Hotkey::rightOption && (flags & eventflags::leftOptionKey) == 0) {
        modifiers &= ~eventflags::option;
    }
    return modifiers;
}

bool isKeyEvent(KeyEventType type) {
    return type == KeyEventType::keyDown || type == KeyEventType::keyUp ||
           type == KeyEventType::flagsChanged;
}

}  // namespace

HotkeyMonitor::HotkeyMonitor(platform::events::KeyEventSystem& keys,
                             platform::concurrency::MainQueue& mainQueue,
                             std::shared_ptr<platform::time::Clock> clock)
    : keys_(keys), mainQueue_(mainQueue), clock_(std::move(clock)) {}

HotkeyMonitor::~HotkeyMonitor() {
    lifetime_.reset();
    if (thread_) {
        thread_->sync([this] {
            pollTimer_.invalidate();
            retryTimer_.invalidate();
            tap_.reset();
        });
        runLoop_ = nullptr;
        thread_.reset();
    }
}

void HotkeyMonitor::start() {
    if (thread_) {
        return;
    }
    thread_ = std::make_unique<RunLoop>("Talvoro hotkey", clock_);
    RunLoop* loop = thread_.get();
    // The thread's first pass records its run loop and installs the tap.
    loop->perform(RunLoopMode::defaultMode, [this, loop] {
        runLoop_ = loop;
        installOrRetry();
    });
    loop->wake();
}

void HotkeyMonitor::reinstall() {
    RunLoop* loop = runLoop_.load();
    if (loop == nullptr) {
        return;
    }
    loop->perform(RunLoopMode::defaultMode, [this] {
        removeTap();
        installOrRetry();
    });
    loop->wake();
}

HotkeyMonitor::Shared HotkeyMonitor::shared() const {
    std::lock_guard lock(sharedMutex_);
    return shared_;
}

void HotkeyMonitor::updateShared(const std::function<void(Shared&)>& change) {
    {
        std::lock_guard lock(sharedMutex_);
        change(shared_);
    }
    // On Linux a key is swallowed by a grab set up before it is pressed, so the tap must learn
    // of a new key or of `busy` now, not at the next event.
    if (RunLoop* loop = runLoop_.load()) {
        loop->perform(RunLoopMode::common, [this] { updateSwallowing(); });
        loop->wake();
    }
}

bool HotkeyMonitor::install() {
    if (tap_) {
        return true;
    }
    tap_ = keys_.createTap(*runLoop_.load(), RunLoopMode::common,
                           [this](const KeyEvent& event) { return handle(event); });
    if (!tap_) {
        report(false);
        return false;
    }
    tap_->setEnabled(true);
    updateSwallowing();
    log_.log(platform::log::LogType::defaultType, "Event tap installed");
    report(true);
    return true;
}

void HotkeyMonitor::installOrRetry() {
    retryTimer_.invalidate();
    if (install()) {
        return;
    }
    retryTimer_ =
        runLoop_.load()->addTimer(RunLoopMode::defaultMode, kRetryInterval, kRetryInterval, [this] {
            if (install()) {
                retryTimer_.invalidate();
            }
        });
}

void HotkeyMonitor::removeTap() {
    if (held_) {
        held_ = false;
        pollTimer_.invalidate();
        post(Event::chord());
    }
    if (tap_) {
        tap_->setEnabled(false);
        tap_.reset();
    }
    report(false);
}

TapVerdict HotkeyMonitor::handle(const KeyEvent& event) {
    // 1. The session turned the tap off (a slow callback, or the user's input): on again.
    if (event.type == KeyEventType::tapDisabledByTimeout ||
        event.type == KeyEventType::tapDisabledByUserInput) {
        if (tap_) {
            tap_->setEnabled(true);
        }
        return TapVerdict::pass;
    }
    // 2. The application's own synthetic events (the paste) are not the user's typing.
    if (event.sourceUserData == platform::events::talvoroEventMarker) {
        return TapVerdict::pass;
    }
    // Only key downs, key ups and modifier changes mean anything; anything else passes.
    if (!isKeyEvent(event.type)) {
        return TapVerdict::pass;
    }
    // 3.
    Shared state;
    {
        std::lock_guard lock(sharedMutex_);
        state = shared_;
    }
    const auto key = event.keyCode;

    // 4. The dictation key itself.
    if (state.hotkey == Hotkey::rightOption) {
        if (event.type == KeyEventType::flagsChanged && key == keycodes::rightOption) {
            const bool down = (event.flags & eventflags::rightOptionKey) != 0;
            setHeld(down, chordModifiers(event.flags, state.hotkey));
            return TapVerdict::pass;
        }
    } else if (key == keycodes::function) {
        bool down = false;
        if (event.type == KeyEventType::flagsChanged) {
            down =
                (event.flags & eventflags::secondaryFn) != 0 || keys_.isKeyDown(keycodes::function);
        } else {
            down = event.type == KeyEventType::keyDown;
        }
        setHeld(down, event.flags);
        return TapVerdict::swallow;
    }

    // 5. Esc belongs to the application while the key is held or a dictation is under way.
    if (event.type == KeyEventType::keyDown && key == keycodes::escape) {
        if (state.busy || held_) {
            cancelHold(Event::escape());
            return TapVerdict::swallow;
        }
        return TapVerdict::pass;
    }

    // 6. While the key is held, anything new joining it is a chord; the event still passes.
    if (held_) {
        if (event.type == KeyEventType::flagsChanged) {
            const EventFlags modifiers = chordModifiers(event.flags, state.hotkey);
            if ((modifiers & ~modifiersAtPress_) == 0) {
                // A modifier let go since the press no longer counts as held at the press, so
                // pressing it again later is new.
                modifiersAtPress_ &= modifiers;
            } else {
                cancelHold(Event::chord());
            }
        } else if (event.type == KeyEventType::keyDown) {
            cancelHold(Event::chord());
        }
    }
    // 7.
    return TapVerdict::pass;
}

void HotkeyMonitor::setHeld(bool down, EventFlags flags) {
    if (down == held_) {
        return;
    }
    held_ = down;
    const double time = now();
    if (down) {
        pressedAt_ = time;
        modifiersAtPress_ = flags & eventflags::shortcutModifiers;
        sawHeldWhilePolling_ = false;
        releaseMisses_ = 0;
        startPolling();
        post(Event::pressed(time));
    } else {
        pollTimer_.invalidate();
        post(Event::released(time));
    }
    updateSwallowing();
}

void HotkeyMonitor::cancelHold(const Event& event) {
    if (held_) {
        held_ = false;
        pollTimer_.invalidate();
        updateSwallowing();
    }
    post(event);
}

void HotkeyMonitor::startPolling() {
    pollTimer_ = runLoop_.load()->addTimer(RunLoopMode::common, kPollInterval, kPollInterval,
                                           [this] { poll(); });
}

void HotkeyMonitor::poll() {
    if (!held_) {
        pollTimer_.invalidate();
        return;
    }
    if (now() - pressedAt_ > kHoldLimitSeconds) {
        cancelHold(Event::timedOut());
        return;
    }
    const Hotkey hotkey = shared().hotkey;
    const bool down = hotkey == Hotkey::rightOption
                          ? keys_.isKeyDown(keycodes::rightOption)
                          : keys_.isKeyDown(keycodes::function) ||
                                (keys_.currentFlags() & eventflags::secondaryFn) != 0;
    if (down) {
        sawHeldWhilePolling_ = true;
        releaseMisses_ = 0;
        return;
    }
    // Before the poll has once seen the key down, the hardware may simply never show it, so
    // only the key's own key-up (or Esc, a chord, the time-out) ends such a press.
    if (!sawHeldWhilePolling_) {
        return;
    }
    if (++releaseMisses_ > kReleaseMissLimit) {
        setHeld(false, 0);
    }
}

void HotkeyMonitor::post(const Event& event) {
    mainQueue_.async([this, alive = std::weak_ptr(lifetime_), event] {
        if (alive.lock() && onEvent) {
            onEvent(event);
        }
    });
}

void HotkeyMonitor::report(bool ready) {
    mainQueue_.async([this, alive = std::weak_ptr(lifetime_), ready] {
        if (alive.lock() && onTapReady) {
            onTapReady(ready);
        }
    });
}

void HotkeyMonitor::updateSwallowing() {
    if (!tap_) {
        return;
    }
    const Shared state = shared();
    std::set<platform::events::KeyCode> keys;
    if (state.hotkey == Hotkey::fn) {
        keys.insert(keycodes::function);
    }
    if (state.busy || held_) {
        keys.insert(keycodes::escape);
    }
    tap_->setSwallowableKeys(std::move(keys));
}

double HotkeyMonitor::now() const {
    return platform::time::secondsSinceReferenceDate(clock_->now());
}

}  // namespace talvoro

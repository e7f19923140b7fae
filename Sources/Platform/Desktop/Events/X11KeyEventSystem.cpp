/*
 * Injects key events into an X server and answers questions about its keyboard: which keys and
 * modifiers are down, the current layout, and how long the input has been idle. These requests
 * share one connection, opened on first use and replaced once dead, and each method takes the
 * mutex before asking for it. That step also brings the key map up to date, so keys must be
 * translated after it, not before. Taps run on connections of their own and share only the ledger,
 * where marked posts are noted so that a tap can tell them from the user's typing.
 */
#include "Platform/Desktop/Events/X11KeyEventSystem.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>

#include <map>
#include <mutex>
#include <vector>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Events/PostedEventLedger.h"
#include "Platform/Desktop/Events/X11Display.h"
#include "Platform/Desktop/Events/X11EventTap.h"
#include "Platform/Desktop/Events/X11KeyboardLayout.h"
#include "Platform/Desktop/Events/X11Keymap.h"

namespace platform::events {

namespace {

// The key pressed for each shortcut modifier a post names.
constexpr std::pair<EventFlags, KeyCode> kModifierKeys[] = {
    {eventflags::command, keycodes::command},
    {eventflags::shift, keycodes::shift},
    {eventflags::option, keycodes::option},
    {eventflags::control, keycodes::control},
};

}  // namespace

struct X11KeyEventSystem::Impl {
    std::string displayName;
    std::shared_ptr<time::Clock> clock;
    std::shared_ptr<PostedEventLedger> ledger;

    // The connection for requests (posts, key state, layout, idle time), used under the mutex.
    std::mutex mutex;
    // Empty until the first request needs it, so constructing the system succeeds even with no
    // server to talk to.
    x11::DisplayHandle display;
    x11::X11Keymap keymap;
    int xkbEventBase = 0;
    // Both extension flags belong to the current connection and are asked for again whenever a new
    // one is opened.
    bool hasTest = false;
    bool hasScreenSaver = false;
    // For each key posted down, the modifier keys pressed with it, released after it.
    std::map<unsigned, std::vector<unsigned>> modifiersOfPostedKeys;

    // The request connection, opened (again) when needed; null when the server does not
    // answer. The key map is read again whenever the server says it changed.
    Display* connectionLocked() {
        // A dead connection ignores every request, so it is dropped here and the block below tries
        // a new one. If that fails, the next call tries again.
        if (display && x11::isDead(display.get())) {
            display.reset();
        }
        if (!display) {
            display = x11::openDisplay(displayName);
            if (!display) {
                return nullptr;
            }
            int eventBase = 0;
            int errorBase = 0;
            int major = 0;
            int minor = 0;
            hasTest = XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor);
            hasScreenSaver = XScreenSaverQueryExtension(display.get(), &eventBase, &errorBase);
            int opcode = 0;
            int xkbMajor = XkbMajorVersion;
            int xkbMinor = XkbMinorVersion;
            if (XkbQueryExtension(display.get(), &opcode, &xkbEventBase, &errorBase, &xkbMajor,
                                  &xkbMinor)) {
                // Changes are selected before the map is read: one that lands between the two
                // leaves an event behind, and the next call reads the map again.
                XkbSelectEvents(display.get(), XkbUseCoreKbd,
                                XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                                XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
            }
            keymap = x11::X11Keymap::read(display.get());
            return display.get();
        }
        bool changed = false;
        // Nothing else reads this connection's events, so they queue up until the next call.
        // However many are waiting, the map is read once, after the last of them.
        while (XPending(display.get()) > 0) {
            XEvent event;
            XNextEvent(display.get(), &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            }
            changed = true;
        }
        if (changed) {
            keymap = x11::X11Keymap::read(display.get());
        }
        return display.get();
    }

    void fakeLocked(Display* connection, unsigned code, bool press, bool marked) {
        // Noted before the request is made, so a tap on another thread cannot meet the event
        // before its ledger entry exists.
        if (marked) {
            ledger->note(code, press);
        }
        XTestFakeKeyEvent(connection, code, press ? True : False, CurrentTime);
    }
};

X11KeyEventSystem::X11KeyEventSystem(std::string displayName, std::shared_ptr<time::Clock> clock)
    : impl_(std::make_unique<Impl>()) {
    impl_->displayName = std::move(displayName);
    impl_->clock = std::move(clock);
    impl_->ledger = std::make_shared<PostedEventLedger>(impl_->clock);
}

X11KeyEventSystem::~X11KeyEventSystem() = default;

std::unique_ptr<KeyEventTap> X11KeyEventSystem::createTap(concurrency::RunLoop& runLoop,
                                                          concurrency::RunLoopMode mode,
                                                          KeyEventTapCallback callback) {
    // Each tap reads its events on a connection of its own.
    return x11::X11EventTap::create(x11::openDisplay(impl_->displayName), impl_->ledger, runLoop,
                                    mode, std::move(callback));
}

bool X11KeyEventSystem::isKeyDown(KeyCode key) {
    std::lock_guard lock(impl_->mutex);
    Display* connection = impl_->connectionLocked();
    if (connection == nullptr) {
        return false;
    }
    const auto code = impl_->keymap.xKeycode(key);
    // The server reports its own keycodes, hence the translation; a key the current map lacks
    // counts as up.
    return code && x11::keysDown(connection)[*code];
}

EventFlags X11KeyEventSystem::currentFlags() {
    std::lock_guard lock(impl_->mutex);
    Display* connection = impl_->connectionLocked();
    if (connection == nullptr) {
        return 0;
    }
    return impl_->keymap.flags(x11::keysDown(connection));
}

void X11KeyEventSystem::post(const KeyEvent& event) {
    if (event.type != KeyEventType::keyDown && event.type != KeyEventType::keyUp) {
        return;
    }
    const bool marked = event.sourceUserData == talvoroEventMarker;
    std::lock_guard lock(impl_->mutex);
    Display* connection = impl_->connectionLocked();
    if (connection == nullptr || !impl_->hasTest) {
        return;
    }
    const auto code = impl_->keymap.xKeycode(event.keyCode);
    if (!code) {
        return;
    }
    if (event.type == KeyEventType::keyDown) {
        std::vector<unsigned> pressed;
        const auto down = x11::keysDown(connection);
        for (const auto& [flag, modifierKey] : kModifierKeys) {
            if ((event.flags & flag) == 0) {
                continue;
            }
            const auto modifierCode = impl_->keymap.xKeycode(modifierKey);
            // A modifier already held, by the user for instance, is neither pressed nor recorded,
            // so the key-up will not release it under their finger.
            if (modifierCode && !down[*modifierCode]) {
                impl_->fakeLocked(connection, *modifierCode, true, marked);
                pressed.push_back(*modifierCode);
            }
        }
        impl_->fakeLocked(connection, *code, true, marked);
        auto& held = impl_->modifiersOfPostedKeys[*code];
        // Appended, not assigned: a repeated key-down finds the modifiers already down and adds
        // none, and must not lose those the first one recorded.
        held.insert(held.end(), pressed.begin(), pressed.end());
    } else {
        impl_->fakeLocked(connection, *code, false, marked);
        // The release goes by what was recorded, not by the event's flags, and in reverse. Command
        // and shift with V go down as command, shift, V and come up as V, shift, command.
        if (const auto found = impl_->modifiersOfPostedKeys.find(*code);
            found != impl_->modifiersOfPostedKeys.end()) {
            for (auto modifier = found->second.rbegin(); modifier != found->second.rend();
                 ++modifier) {
                impl_->fakeLocked(connection, *modifier, false, marked);
            }
            impl_->modifiersOfPostedKeys.erase(found);
        }
    }
    XFlush(connection);
}

std::shared_ptr<const KeyboardLayout> X11KeyEventSystem::currentLayout() {
    std::lock_guard lock(impl_->mutex);
    Display* connection = impl_->connectionLocked();
    if (connection == nullptr) {
        return nullptr;
    }
    return x11::X11KeyboardLayout::read(connection, impl_->keymap);
}

std::optional<double> X11KeyEventSystem::secondsSinceLastInput() {
    std::lock_guard lock(impl_->mutex);
    Display* connection = impl_->connectionLocked();
    if (connection == nullptr || !impl_->hasScreenSaver) {
        return std::nullopt;
    }
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) {
        return std::nullopt;
    }
    std::optional<double> seconds;
    if (XScreenSaverQueryInfo(connection, DefaultRootWindow(connection), info) != 0) {
        // The server counts in milliseconds: 2500 becomes 2.5.
        seconds = static_cast<double>(info->idle) / 1000.0;
    }
    XFree(info);
    return seconds;
}

}  // namespace platform::events

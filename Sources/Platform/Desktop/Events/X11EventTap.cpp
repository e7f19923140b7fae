#include "Platform/Desktop/Events/X11EventTap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <bitset>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "Platform/Desktop/Events/X11Keymap.h"

namespace platform::events::x11 {

namespace {

// How long the reader waits for the callback's verdict before it lets the event pass and turns
// the tap off, as a session does with a tap that holds its events up.
constexpr auto kVerdictLimit = std::chrono::seconds(2);
// How many verdicts are kept for the grabbed events that follow their raw events.
constexpr std::size_t kDecidedLimit = 64;

// The slave keyboards through which XTest's synthetic events come, one per master.
std::set<int> syntheticKeyboards(Display* display) {
    std::set<int> devices;
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count);
    if (info == nullptr) {
        return devices;
    }
    for (int index = 0; index < count; ++index) {
        if (info[index].use == XISlaveKeyboard && info[index].name != nullptr &&
            std::string_view(info[index].name).find("XTEST") != std::string_view::npos) {
            devices.insert(info[index].deviceid);
        }
    }
    XIFreeDeviceInfo(info);
    return devices;
}

}  // namespace

struct X11EventTap::Reader {
    struct Decided {
        Time time;
        unsigned keycode;
        bool press;
        TapVerdict verdict;
    };

    DisplayHandle display;
    int xiOpcode = 0;
    int xkbEventBase = 0;
    Window root = 0;
    std::set<int> synthetic;
    std::shared_ptr<PostedEventLedger> ledger;
    TapRelay relay;
    int wakeFd = -1;

    std::mutex mutex;
    std::set<KeyCode> wantedKeys;
    bool stopping = false;

    // From here on, the reader thread's alone.
    X11Keymap keymap;
    std::set<unsigned> grabbed;
    std::set<KeyCode> grabbedKeys;
    std::bitset<256> down;
    // Keys replayed as ours whose key-up is still to be replayed.
    std::set<unsigned> replayed;
    std::deque<Decided> decided;

    std::thread thread;

    Reader(DisplayHandle handle, std::shared_ptr<PostedEventLedger> postedLedger,
           concurrency::RunLoop& runLoop, concurrency::RunLoopMode mode,
           KeyEventTapCallback callback)
        : display(std::move(handle)),
          ledger(std::move(postedLedger)),
          relay(runLoop, mode, std::move(callback)) {}

    ~Reader() {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wakeFd, &one, sizeof one);
    }

    void run() {
        pthread_setname_np(pthread_self(), "Talvoro X keys");
        pollfd fds[2] = {{ConnectionNumber(display.get()), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        while (true) {
            {
                std::lock_guard lock(mutex);
                if (stopping) {
                    break;
                }
            }
            applyGrabs();
            while (!isDead(display.get()) && XPending(display.get()) > 0) {
                XEvent event;
                XNextEvent(display.get(), &event);
                dispatch(event);
                // A verdict may have changed what to swallow: the next key must find it so.
                applyGrabs();
            }
            if (isDead(display.get())) {
                break;
            }
            XFlush(display.get());
            fds[0].revents = 0;
            fds[1].revents = 0;
            if (poll(fds, 2, -1) < 0 && errno != EINTR) {
                break;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto got = read(wakeFd, &count, sizeof count);
            }
        }
    }

    // Grabs the swallowable keys that are not grabbed yet and lets go of the others. A key that
    // another client has grabbed already cannot be grabbed: its events pass.
    void applyGrabs(bool regrabAll = false) {
        std::set<KeyCode> wanted;
        {
            std::lock_guard lock(mutex);
            wanted = wantedKeys;
        }
        if (!regrabAll && wanted == grabbedKeys) {
            return;
        }
        std::set<unsigned> codes;
        for (const KeyCode key : wanted) {
            if (const auto code = keymap.xKeycode(key)) {
                codes.insert(*code);
            }
        }
        for (const unsigned code : grabbed) {
            if (regrabAll || !codes.contains(code)) {
                XUngrabKey(display.get(), static_cast<int>(code), AnyModifier, root);
            }
        }
        std::set<unsigned> nowGrabbed;
        for (const unsigned code : codes) {
            if (!regrabAll && grabbed.contains(code)) {
                nowGrabbed.insert(code);
                continue;
            }
            ErrorTrap trap(display.get());
            XGrabKey(display.get(), static_cast<int>(code), AnyModifier, root, False, GrabModeAsync,
                     GrabModeAsync);
            if (trap.finish() == 0) {
                nowGrabbed.insert(code);
            }
        }
        grabbed = std::move(nowGrabbed);
        grabbedKeys = std::move(wanted);
        // The server holds the new grabs before the next key is read.
        XSync(display.get(), False);
    }

    void dispatch(XEvent& event) {
        if (event.type == GenericEvent && event.xcookie.extension == xiOpcode &&
            XGetEventData(display.get(), &event.xcookie)) {
            const int kind = event.xcookie.evtype;
            if (kind == XI_RawKeyPress || kind == XI_RawKeyRelease) {
                handleRaw(*static_cast<XIRawEvent*>(event.xcookie.data), kind == XI_RawKeyPress);
            }
            XFreeEventData(display.get(), &event.xcookie);
        } else if (event.type == KeyPress || event.type == KeyRelease) {
            handleGrabbed(event.xkey, event.type == KeyPress);
        } else if (event.type == xkbEventBase || event.type == MappingNotify) {
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            }
            keymap = X11Keymap::read(display.get());
            applyGrabs(true);
        }
    }

    void handleRaw(const XIRawEvent& raw, bool press) {
        const unsigned code = static_cast<unsigned>(raw.detail);
        if (code >= 256) {
            return;
        }
        const bool ours = synthetic.contains(raw.sourceid) && ledger->claim(code, press);
        decided.push_back({raw.time, code, press, decide(code, press, ours)});
        if (decided.size() > kDecidedLimit) {
            decided.pop_front();
        }
    }

    // Turns a key's change into the tap's event and asks the callback.
    TapVerdict decide(unsigned code, bool press, bool ours) {
        down.set(code, press);
        if (!press && !ours && replayed.erase(code) > 0) {
            // The user let go of a key we sent on: its key-up follows it.
            post(code, false);
        }
        KeyEvent keyEvent;
        if (keymap.isModifier(code)) {
            keyEvent.type = KeyEventType::flagsChanged;
        } else {
            keyEvent.type = press ? KeyEventType::keyDown : KeyEventType::keyUp;
        }
        keyEvent.keyCode = keymap.virtualKey(code);
        keyEvent.flags = keymap.flags(down);
        keyEvent.sourceUserData = ours ? talvoroEventMarker : 0;

        if (!relay.isEnabled() || relay.isRemoved()) {
            return TapVerdict::pass;
        }
        if (const auto answer = relay.ask(keyEvent, kVerdictLimit)) {
            return *answer;
        }
        relay.setEnabled(false);
        relay.tell({KeyEventType::tapDisabledByTimeout, 0, 0, 0});
        return TapVerdict::pass;
    }

    // A key event that came to us alone, through a grab: its raw event was decided just before.
    void handleGrabbed(const XKeyEvent& key, bool press) {
        std::optional<TapVerdict> verdict;
        for (auto entry = decided.rbegin(); entry != decided.rend(); ++entry) {
            if (entry->time == key.time && entry->keycode == key.keycode && entry->press == press) {
                verdict = entry->verdict;
                break;
            }
        }
        if (!verdict) {
            // The server sends the grabbing client no raw events while its grab is active, so
            // what is typed during the grab is known from the grabbed event alone.
            if (key.keycode >= 256) {
                return;
            }
            verdict = decide(key.keycode, press, ledger->claim(key.keycode, press));
        }
        if (!press || *verdict == TapVerdict::swallow) {
            return;
        }
        // Let the key pass: the keyboard goes back to the focused window and the key is sent
        // on, as ours, so that the tap does not count it twice.
        XUngrabKeyboard(display.get(), CurrentTime);
        const bool grabbedKey = grabbed.contains(key.keycode);
        if (grabbedKey) {
            XUngrabKey(display.get(), static_cast<int>(key.keycode), AnyModifier, root);
        }
        post(key.keycode, true);
        replayed.insert(key.keycode);
        if (grabbedKey) {
            XGrabKey(display.get(), static_cast<int>(key.keycode), AnyModifier, root, False,
                     GrabModeAsync, GrabModeAsync);
        }
        XFlush(display.get());
    }

    void post(unsigned code, bool press) {
        ledger->note(code, press);
        XTestFakeKeyEvent(display.get(), code, press ? True : False, CurrentTime);
        XFlush(display.get());
    }
};

std::unique_ptr<X11EventTap> X11EventTap::create(DisplayHandle display,
                                                 std::shared_ptr<PostedEventLedger> ledger,
                                                 concurrency::RunLoop& runLoop,
                                                 concurrency::RunLoopMode mode,
                                                 KeyEventTapCallback callback) {
    if (!display) {
        return nullptr;
    }
    Display* connection = display.get();
    int xiOpcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XQueryExtension(connection, "XInputExtension", &xiOpcode, &eventBase, &errorBase)) {
        return nullptr;
    }
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(connection, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 2)) {
        return nullptr;
    }
    int testMajor = 0;
    int testMinor = 0;
    if (!XTestQueryExtension(connection, &eventBase, &errorBase, &testMajor, &testMinor)) {
        return nullptr;
    }
    int xkbOpcode = 0;
    int xkbEventBase = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(connection, &xkbOpcode, &xkbEventBase, &errorBase, &xkbMajor,
                           &xkbMinor)) {
        return nullptr;
    }

    auto reader = std::make_unique<Reader>(std::move(display), std::move(ledger), runLoop, mode,
                                           std::move(callback));
    reader->xiOpcode = xiOpcode;
    reader->xkbEventBase = xkbEventBase;
    reader->root = DefaultRootWindow(connection);
    reader->synthetic = syntheticKeyboards(connection);
    reader->keymap = X11Keymap::read(connection);
    char keys[32] = {};
    XQueryKeymap(connection, keys);
    for (unsigned code = 0; code < 256; ++code) {
        reader->down.set(code, (keys[code / 8] & (1 << (code % 8))) != 0);
    }
    XkbSelectEvents(connection, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);

    unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maskBits, XI_RawKeyPress);
    XISetMask(maskBits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof maskBits, maskBits};
    ErrorTrap trap(connection);
    XISelectEvents(connection, reader->root, &mask, 1);
    if (trap.finish() != 0) {
        return nullptr;
    }

    reader->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (reader->wakeFd < 0) {
        return nullptr;
    }
    Reader* running = reader.get();
    reader->thread = std::thread([running] { running->run(); });
    return std::unique_ptr<X11EventTap>(new X11EventTap(std::move(reader)));
}

X11EventTap::X11EventTap(std::unique_ptr<Reader> reader) : reader_(std::move(reader)) {}

X11EventTap::~X11EventTap() {
    reader_->relay.remove();
    {
        std::lock_guard lock(reader_->mutex);
        reader_->stopping = true;
    }
    reader_->wake();
    reader_->thread.join();
}

void X11EventTap::setEnabled(bool enabled) {
    reader_->relay.setEnabled(enabled);
}

bool X11EventTap::isEnabled() const {
    return reader_->relay.isEnabled();
}

void X11EventTap::setSwallowableKeys(std::set<KeyCode> keys) {
    reader_->relay.setSwallowableKeys(keys);
    {
        std::lock_guard lock(reader_->mutex);
        reader_->wantedKeys = std::move(keys);
    }
    reader_->wake();
}

}  // namespace platform::events::x11

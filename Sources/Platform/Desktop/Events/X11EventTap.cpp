#include "Platform/Desktop/Events/X11EventTap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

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
        // One of our own posts.
        bool ours;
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
    // The keys of our own posts that are down, as their events have come.
    std::bitset<256> oursDown;
    // Keys replayed as ours whose key-up is still to be replayed.
    std::set<unsigned> replayed;
    // Our own key presses that a grab of the keyboard kept from the focused window, each with
    // the modifier keys of ours that were down with it: sent on once their key-up has come.
    std::map<unsigned, std::vector<unsigned>> withheld;
    // We took the keyboard back after sending our keys on while a swallowed key was held: given
    // back once no swallowed key is down, as the grab that key began would have ended.
    bool holdingKeyboard = false;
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
            // XPending sends the requests made so far and reads what the server has sent; the
            // one that finds nothing must be the last Xlib call before the poll. Any other
            // (XFlush among them) may read events off the socket into Xlib's queue, where the
            // poll never sees them: a key's event would wait there until another key came.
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
        decided.push_back({raw.time, code, press, ours, decide(code, press, ours)});
        if (decided.size() > kDecidedLimit) {
            decided.pop_front();
        }
        if (!press) {
            // The grab that withheld its key-down may have ended before this key-up came.
            sendOnWithheld(code);
        }
    }

    // Turns a key's change into the tap's event and asks the callback.
    TapVerdict decide(unsigned code, bool press, bool ours) {
        down.set(code, press);
        if (ours) {
            oursDown.set(code, press);
        }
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
        if (key.keycode >= 256) {
            return;
        }
        const unsigned code = key.keycode;
        std::optional<Decided> decision;
        for (auto entry = decided.rbegin(); entry != decided.rend(); ++entry) {
            if (entry->time == key.time && entry->keycode == code && entry->press == press) {
                decision = *entry;
                break;
            }
        }
        if (!decision) {
            // The server sends the grabbing client no raw events while its grab is active, so
            // what is typed during the grab is known from the grabbed event alone.
            const bool ours = ledger->claim(code, press);
            decision = Decided{key.time, code, press, ours, decide(code, press, ours)};
        }
        if (!press) {
            // Whoever's key-up it is, the key is up: a press of ours withheld goes on now.
            sendOnWithheld(code);
        }
        if (decision->ours) {
            // Our own post (the paste) belongs to the focused window, never to us.
            if (press) {
                withhold(code);
            }
            return;
        }
        if (!press) {
            giveKeyboardBackUnlessSwallowedKeyDown();
            return;
        }
        if (decision->verdict == TapVerdict::swallow) {
            return;
        }
        // Let the key pass: the keyboard goes back to the focused window and the key is sent
        // on, as ours, so that the tap does not count it twice.
        XUngrabKeyboard(display.get(), CurrentTime);
        holdingKeyboard = false;
        sendPastGrabs(code, true);
        replayed.insert(code);
        XFlush(display.get());
    }

    // Keeps a key press of ours that a grab took until its key-up, with the modifiers of ours
    // down with it. A modifier alone changes nothing in the focused window: it is sent on with
    // the key it was posted for.
    void withhold(unsigned code) {
        if (keymap.isModifier(code)) {
            return;
        }
        std::vector<unsigned> modifiers;
        for (unsigned other = 0; other < oursDown.size(); ++other) {
            if (other != code && oursDown[other] && keymap.isModifier(other)) {
                modifiers.push_back(other);
            }
        }
        withheld[code] = std::move(modifiers);
    }

    // Sends a withheld key on to the focused window now that its key-up has come: the keyboard
    // is given back, and the key is pressed and released at once, with its modifiers around it
    // (those the server does not hold down already), so nothing we send stays down for the
    // server's key repeat or past the paste. While a swallowed key is still held, the keyboard
    // is taken back, so that its key-up stays ours as it would have.
    void sendOnWithheld(unsigned code) {
        const auto found = withheld.find(code);
        if (found == withheld.end()) {
            return;
        }
        const std::vector<unsigned> modifiers = std::move(found->second);
        withheld.erase(found);
        // No other client's request comes between giving the keyboard back and taking it
        // again: another's key-up of the swallowed key (XTest's, say) would reach the window.
        XGrabServer(display.get());
        XUngrabKeyboard(display.get(), CurrentTime);
        holdingKeyboard = false;
        const std::bitset<256> held = keysDown(display.get());
        std::vector<unsigned> pressed;
        for (const unsigned modifier : modifiers) {
            if (!held[modifier]) {
                sendPastGrabs(modifier, true);
                pressed.push_back(modifier);
            }
        }
        sendPastGrabs(code, true);
        sendPastGrabs(code, false);
        for (auto modifier = pressed.rbegin(); modifier != pressed.rend(); ++modifier) {
            sendPastGrabs(*modifier, false);
        }
        holdKeyboardWhileSwallowedKeyDown();
        XUngrabServer(display.get());
        XFlush(display.get());
    }

    bool swallowedKeyDown(const std::bitset<256>& held) const {
        return std::any_of(grabbed.begin(), grabbed.end(),
                           [&held](unsigned code) { return held[code]; });
    }

    void holdKeyboardWhileSwallowedKeyDown() {
        if (!swallowedKeyDown(keysDown(display.get()))) {
            return;
        }
        if (XGrabKeyboard(display.get(), root, False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
            GrabSuccess) {
            return;
        }
        // A key let go just before the grab would never come to give the keyboard back.
        if (!swallowedKeyDown(keysDown(display.get()))) {
            XUngrabKeyboard(display.get(), CurrentTime);
            return;
        }
        holdingKeyboard = true;
    }

    void giveKeyboardBackUnlessSwallowedKeyDown() {
        if (holdingKeyboard && !swallowedKeyDown(keysDown(display.get()))) {
            XUngrabKeyboard(display.get(), CurrentTime);
            holdingKeyboard = false;
            XFlush(display.get());
        }
    }

    // Posts a key as ours; a key we grab is let go of around its press, which would otherwise
    // start our own grab.
    void sendPastGrabs(unsigned code, bool press) {
        const bool grabbedKey = press && grabbed.contains(code);
        if (grabbedKey) {
            XUngrabKey(display.get(), static_cast<int>(code), AnyModifier, root);
        }
        post(code, press);
        if (grabbedKey) {
            XGrabKey(display.get(), static_cast<int>(code), AnyModifier, root, False, GrabModeAsync,
                     GrabModeAsync);
        }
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
    reader->down = keysDown(connection);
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

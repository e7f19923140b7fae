/*
 * Drives an X display for tests: opens a window that takes the focus, fakes keys and clicks
 * through XTest, and reads back the key events that arrive. Faked keys pass through the server to
 * whichever window has the focus, so keysUntil() hears them while this window holds it. focus()
 * and mappedWindowOf() share a pattern: open a second connection, select the events that tell of a
 * change, look at the state, and sleep in awaitChange() before looking again.
 */
#include "TestSupport/X11TestWindow.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

// Waits on the watching connection until an event tells of a change or the deadline passes, and
// drops the events that came: the caller looks again. False once the deadline has passed.
bool awaitChange(Display* watch, std::chrono::steady_clock::time_point deadline) {
    // Cut down to whole milliseconds, so less than one left counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    // The round trips before may have queued the events that tell of a change already.
    if (XQLength(watch) == 0) {
        // poll() sees only the socket. Events that Xlib has already read into its queue would not
        // wake it, so it is used only when that queue is empty.
        pollfd readable{ConnectionNumber(watch), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left.count()));
    }
    while (XPending(watch) > 0) {
        XEvent event;
        XNextEvent(watch, &event);
    }
    // Also true when the poll ran out of time: the caller gets one last look, and the next call
    // returns false.
    return true;
}

}  // namespace

struct X11TestWindow::State {
    Display* display = nullptr;
    Window window = 0;
    std::vector<Key> pending;
};

X11TestWindow::X11TestWindow(const std::string& displayName) : state_(std::make_unique<State>()) {
    state_->display = XOpenDisplay(displayName.c_str());
    if (state_->display == nullptr) {
        throw std::runtime_error("cannot open display " + displayName);
    }
    Display* display = state_->display;
    state_->window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
    // Selected before the window is mapped, or the MapNotify that the loop below waits for would
    // never come.
    XSelectInput(display, state_->window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, state_->window);
    // Blocks without a limit until the window is mapped, dropping other events on the way.
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            break;
        }
    }
    // The server refuses the focus to a window that is not viewable, which is why this comes after
    // the mapping. The XSync() then makes sure the server has handled the request before the
    // constructor returns.
    XSetInputFocus(display, state_->window, RevertToParent, CurrentTime);
    XSync(display, False);
}

X11TestWindow::~X11TestWindow() {
    XDestroyWindow(state_->display, state_->window);
    XCloseDisplay(state_->display);
}

unsigned long X11TestWindow::focusedWindow() const {
    Window focused = None;
    int revertTo = 0;
    XGetInputFocus(state_->display, &focused, &revertTo);
    // PointerRoot names no window of its own.
    return focused == PointerRoot ? None : focused;
}

bool X11TestWindow::focus(unsigned long window, std::chrono::milliseconds limit) {
    Display* display = state_->display;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A connection of its own hears the window and its ancestors being mapped and the window's
    // focus changing, and leaves the key events of this one to keysUntil().
    Display* watch = XOpenDisplay(DisplayString(display));
    if (watch == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(watch);
    // A window is viewable only when it and all its ancestors are mapped, so each one up to the
    // root is watched. Focus changes matter for the window itself only.
    for (Window each = window; each != None && each != root;) {
        XSelectInput(watch, each, StructureNotifyMask | (each == window ? FocusChangeMask : 0));
        Window rootOfTree = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(watch, each, &rootOfTree, &parent, &children, &count) == 0) {
            break;
        }
        if (children != nullptr) {
            XFree(children);
        }
        each = parent;
    }
    // The selections must be in force before the first look, so that a change right after it still
    // queues an event.
    XSync(watch, False);
    bool holds = false;
    while (true) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(watch, window, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            // Asked for only while the window is viewable, since the server answers with an error
            // otherwise. The focus is then read back, because the request alone does not prove
            // that the window got it or kept it.
            if (focusedWindow() != window) {
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                XSync(display, False);
            }
            holds = focusedWindow() == window;
            if (holds) {
                break;
            }
        }
        if (!awaitChange(watch, deadline)) {
            break;
        }
    }
    XCloseDisplay(watch);
    return holds;
}

unsigned X11TestWindow::keycode(const std::string& keysym) const {
    // Gives 0 when the name is unknown or no key carries the keysym.
    return XKeysymToKeycode(state_->display, XStringToKeysym(keysym.c_str()));
}

std::vector<std::string> X11TestWindow::keysDown() const {
    char keys[32] = {};
    XQueryKeymap(state_->display, keys);
    std::vector<std::string> names;
    // The 32 bytes hold one bit for each keycode: code 38 is bit 6 of byte 4. X keycodes start at
    // 8.
    for (unsigned code = 8; code < 256; ++code) {
        if ((keys[code / 8] & (1 << (code % 8))) != 0) {
            // Group 0 and level 0 give the name without modifiers, so the A key reads "a" even
            // while Shift is down.
            const char* name = XKeysymToString(
                XkbKeycodeToKeysym(state_->display, static_cast<KeyCode>(code), 0, 0));
            names.push_back(name != nullptr ? name : "keycode " + std::to_string(code));
        }
    }
    return names;
}

void X11TestWindow::post(const std::string& keysym, bool press) {
    // The last argument is a delay for XTest, and CurrentTime is 0, so the key goes out at once.
    // The XSync() returns when the server has processed it, not when the receiving program has.
    XTestFakeKeyEvent(state_->display, keycode(keysym), press ? True : False, CurrentTime);
    XSync(state_->display, False);
}

void X11TestWindow::stopRepeating(const std::string& keysym) {
    XKeyboardControl control{};
    // Naming the key together with KBKey limits the change to that key; the mode alone would
    // switch repeating off for the whole keyboard. It is the server's setting, so other programs
    // see it too.
    control.key = static_cast<int>(keycode(keysym));
    control.auto_repeat_mode = AutoRepeatModeOff;
    XChangeKeyboardControl(state_->display, KBKey | KBAutoRepeatMode, &control);
    XSync(state_->display, False);
}

void X11TestWindow::type(const std::string& keysym) {
    post(keysym, true);
    post(keysym, false);
}

void X11TestWindow::click(int x, int y, int count) {
    // Screen -1 means the one the pointer is on, and x and y count from the corner of its root
    // window, not of this window.
    XTestFakeMotionEvent(state_->display, -1, x, y, CurrentTime);
    // The clicks follow each other without a pause, so a count of 2 can pass for a double click.
    for (int index = 0; index < count; ++index) {
        XTestFakeButtonEvent(state_->display, 1, True, CurrentTime);
        XTestFakeButtonEvent(state_->display, 1, False, CurrentTime);
    }
    XSync(state_->display, False);
}

std::vector<X11TestWindow::Key> X11TestWindow::keysUntil(const std::string& keysym, bool press,
                                                         std::chrono::milliseconds limit) {
    Display* display = state_->display;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<Key> received;
    while (true) {
        // What is already queued is read before the deadline is checked, so even a limit of 0
        // returns the keys that have arrived.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress && event.type != KeyRelease) {
                continue;
            }
            // Index 0 ignores modifiers: Shift with the A key is reported as "a", and the Shift
            // shows in the state.
            const KeySym sym = XLookupKeysym(&event.xkey, 0);
            const char* name = XKeysymToString(sym);
            Key key{event.type == KeyPress, event.xkey.keycode, name != nullptr ? name : "",
                    event.xkey.state};
            received.push_back(key);
            // Returning here leaves later events queued for the next call.
            if (key.keysym == keysym && key.press == press) {
                return received;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // After a timeout the keys heard so far are returned, so a caller tells success by
            // whether the last entry is the one it asked for.
            return received;
        }
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left.count()));
    }
}

std::optional<unsigned long> X11TestWindow::mappedWindowOf(pid_t pid,
                                                           std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A connection of its own hears windows being mapped, and leaves this one's events alone.
    Display* watch = XOpenDisplay(DisplayString(state_->display));
    if (watch == nullptr) {
        return std::nullopt;
    }
    const Window root = DefaultRootWindow(watch);
    // Tells of changes to the root's direct children, the same windows that the query below lists.
    XSelectInput(watch, root, SubstructureNotifyMask);
    const Atom pidAtom = XInternAtom(watch, "_NET_WM_PID", False);
    const auto ofProcess = [&](Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(watch, window, pidAtom, 0, 1, False, XA_CARDINAL,
                                             &type, &format, &count, &after, &data) == Success;
        // Xlib returns 32-bit property values as an array of long, which is why the data is read
        // as unsigned long even where that has 64 bits.
        const bool his = read && data != nullptr && format == 32 && count == 1 &&
                         *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
        if (data != nullptr) {
            XFree(data);
        }
        return his;
    };
    std::optional<unsigned long> found;
    while (!found) {
        // Looked for after the selection, so that a window mapped meanwhile wakes the poll.
        XSync(watch, False);
        Window rootOfTree = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(watch, root, &rootOfTree, &parent, &children, &count) != 0) {
            // XQueryTree() lists the children from the bottom of the stack to the top, so the
            // lowest match wins when the process has several windows.
            for (unsigned index = 0; index < count && !found; ++index) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(watch, children[index], &attributes) != 0 &&
                    attributes.map_state == IsViewable && ofProcess(children[index])) {
                    found = children[index];
                }
            }
            if (children != nullptr) {
                XFree(children);
            }
        }
        if (found || !awaitChange(watch, deadline)) {
            break;
        }
    }
    XCloseDisplay(watch);
    return found;
}

// Asks the window's owner to close it, as a window manager's close button does, instead of
// destroying it. The owner decides what to do, so the window may still be there when this returns.
void X11TestWindow::close(unsigned long window) const {
    Display* display = state_->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

}  // namespace testsupport

#include "Platform/Desktop/Events/X11Display.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>

#include <map>
#include <mutex>

#include "Platform/System/Environment.h"

namespace platform::events::x11 {

namespace {

// Xlib reports protocol errors to one handler for the whole process. Ours answers for the
// connections this backend opened and hands every other connection's errors to the handler
// it replaced.
struct Registry {
    std::mutex mutex;
    // Each of our connections, and whether it was lost.
    std::map<Display*, bool> connections;
    XErrorHandler previous = nullptr;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// The first error of the trap that is open on this thread; -1 while none is open.
thread_local int trappedError = -1;

int handleError(Display* display, XErrorEvent* error) {
    XErrorHandler previous = nullptr;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        if (!shared.connections.contains(display)) {
            previous = shared.previous;
        }
    }
    if (previous != nullptr) {
        return previous(display, error);
    }
    if (trappedError == 0) {
        trappedError = error->error_code;
    }
    return 0;
}

void markDead(Display* display, void*) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (const auto found = shared.connections.find(display); found != shared.connections.end()) {
        found->second = true;
    }
}

// Puts our handler in place, handing on to whatever handler it replaces. A toolkit that sets its
// own after ours (Qt's X11 plugin does, when its application object is made) would otherwise
// take the errors of our requests too, and a trap would see none: a refused key grab would pass
// for one in place.
void assertErrorHandler() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    const XErrorHandler replaced = XSetErrorHandler(handleError);
    if (replaced != handleError) {
        shared.previous = replaced;
    }
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Our connections live on several threads (each tap's, the requests', the
        // accessibility thread's) beside the toolkit's: Xlib's process-wide lists, such as
        // the extensions' records of displays, are guarded only once threads are initialised,
        // which has to come before any other Xlib call.
        XInitThreads();
        assertErrorHandler();
    });
}

// Each extension library keeps one process-wide record of the displays it serves, makes it on
// its first use and destroys it when its last display closes, without a lock: a thread closing
// the only display that used an extension (the accessibility trust check does, on its own
// connection) would pull the record from under another thread setting up its first use (the
// key tap). One connection of ours, used with every extension once and never closed, keeps
// every record alive for the life of the process. Nothing is read from it afterwards, so a
// server that goes away never reaches it.
void keepExtensionRecords(Display* display) {
    static std::once_flag once;
    std::call_once(once, [display] {
        Display* keeper = XOpenDisplay(DisplayString(display));
        if (keeper == nullptr) {
            return;
        }
        XSetIOErrorExitHandler(keeper, markDead, nullptr);
        int major = 2;
        int minor = 2;
        XIQueryVersion(keeper, &major, &minor);
        int eventBase = 0;
        int errorBase = 0;
        XTestQueryExtension(keeper, &eventBase, &errorBase, &major, &minor);
        XScreenSaverQueryExtension(keeper, &eventBase, &errorBase);
        XFixesQueryExtension(keeper, &eventBase, &errorBase);
    });
}

}  // namespace

void DisplayCloser::operator()(Display* display) const {
    if (display == nullptr) {
        return;
    }
    XCloseDisplay(display);
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.connections.erase(display);
}

DisplayHandle openDisplay(const std::string& name) {
    installErrorHandler();
    std::string displayName = name;
    if (displayName.empty()) {
        displayName = platform::system::environmentValue("DISPLAY").value_or("");
    }
    if (displayName.empty()) {
        return nullptr;
    }
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return nullptr;
    }
    keepExtensionRecords(display);
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        shared.connections[display] = false;
    }
    // Without this, Xlib ends the process when the server goes away.
    XSetIOErrorExitHandler(display, markDead, nullptr);
    return DisplayHandle(display);
}

bool isDead(Display* display) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    const auto found = shared.connections.find(display);
    return found == shared.connections.end() || found->second;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outerError_(trappedError) {
    assertErrorHandler();
    trappedError = 0;
}

ErrorTrap::~ErrorTrap() {
    trappedError = outerError_;
}

int ErrorTrap::finish() {
    if (!isDead(display_)) {
        XSync(display_, False);
    }
    return trappedError;
}

}  // namespace platform::events::x11

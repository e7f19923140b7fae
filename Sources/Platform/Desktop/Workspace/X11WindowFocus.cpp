#include "Platform/Desktop/Workspace/X11WindowFocus.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "Platform/Desktop/Workspace/QueuedObservers.h"
#include "Platform/Desktop/Workspace/X11Windows.h"

namespace platform::workspace {

namespace {

// How many applications' last focused inner windows are kept.
constexpr std::size_t kRememberedWindows = 64;
// How often a focus that moves while it is being read is read again before the reading stands.
constexpr int kSettleReadings = 8;
// _NET_ACTIVE_WINDOW's source indication for a pager: a request the user made.
constexpr std::uint32_t kSourceUser = 2;

// One connection to the display and the atoms the focus is read with.
struct DisplayConnection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = 0;
    xcb_atom_t processID = 0;
    xcb_atom_t supported = 0;
    xcb_atom_t supportingCheck = 0;

    DisplayConnection() = default;
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    ~DisplayConnection() {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }

    bool open(const std::string& display) {
        connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            return false;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        activeWindow = x11::internAtom(connection, "_NET_ACTIVE_WINDOW");
        processID = x11::internAtom(connection, "_NET_WM_PID");
        supported = x11::internAtom(connection, "_NET_SUPPORTED");
        supportingCheck = x11::internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
        return true;
    }

    // The window holding the keyboard as the server has it, and the application's window
    // around it (or around the active window while the input focus names none).
    struct Reading {
        std::optional<xcb_window_t> focus;
        std::optional<SessionWindow> window;
    };
    Reading read() const {
        Reading reading;
        reading.focus = x11::inputFocus(connection, root);
        std::optional<xcb_window_t> holder = reading.focus;
        if (!holder) {
            if (const auto active = x11::cardinal(connection, root, activeWindow, XCB_ATOM_WINDOW);
                active && *active != XCB_WINDOW_NONE) {
                holder = *active;
            }
        }
        if (holder) {
            if (const auto application =
                    x11::applicationWindow(connection, *holder, root, processID)) {
                reading.window =
                    SessionWindow{application->window,
                                  static_cast<std::int32_t>(application->processID.value_or(0))};
            }
        }
        return reading;
    }

    // Whether a window manager runs that takes requests to activate a window: its check window
    // names itself, and it lists _NET_ACTIVE_WINDOW among what it supports.
    bool windowManagerActivates() const {
        const auto check = x11::cardinal(connection, root, supportingCheck, XCB_ATOM_WINDOW);
        if (!check || *check == XCB_WINDOW_NONE ||
            x11::cardinal(connection, *check, supportingCheck, XCB_ATOM_WINDOW) != *check) {
            return false;
        }
        const auto atoms = x11::property(connection, root, supported, XCB_ATOM_ATOM);
        if (!atoms) {
            return false;
        }
        for (std::size_t at = 0; at + 4 <= atoms->size(); at += 4) {
            xcb_atom_t atom = 0;
            std::memcpy(&atom, atoms->data() + at, 4);
            if (atom == activeWindow) {
                return true;
            }
        }
        return false;
    }

    bool exists(xcb_window_t window) const {
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), &error);
        std::free(error);
        std::free(reply);
        return reply != nullptr;
    }

    void listen(xcb_window_t window, std::uint32_t events) const {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    }
};

}  // namespace

struct X11WindowFocus::Follower {
    // The thread's connection; the callers' requests go over the other, one at a time.
    DisplayConnection events;
    std::mutex requestsMutex;
    DisplayConnection requests;

    QueuedObservers<std::optional<SessionWindow>> observers;
    std::thread thread;
    std::atomic<bool> stopping = false;
    int wakeFd = -1;

    // The window inside each application's window that held the keyboard last, by the
    // application's window: written by the thread, read by activate().
    std::mutex lastFocusMutex;
    std::map<xcb_window_t, xcb_window_t> lastFocusWithin;

    // The thread's own.
    xcb_window_t watched = XCB_WINDOW_NONE;
    std::optional<SessionWindow> reported;

    ~Follower() {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }

    // Reads where the focus is, listening on the window that holds it for the moment it loses
    // it, and tells the observers when the application's window holding it changed. The
    // listening is asked for before the reading that stands, so no change after it goes
    // unheard.
    void refresh(bool tell) {
        DisplayConnection::Reading reading = events.read();
        for (int attempt = 0; attempt < kSettleReadings; ++attempt) {
            watch(reading.focus.value_or(XCB_WINDOW_NONE));
            DisplayConnection::Reading again = events.read();
            const bool settled = again.focus == reading.focus;
            reading = std::move(again);
            if (settled) {
                break;
            }
        }
        if (reading.focus && reading.window) {
            const std::lock_guard lock(lastFocusMutex);
            if (lastFocusWithin.size() >= kRememberedWindows &&
                !lastFocusWithin.contains(static_cast<xcb_window_t>(reading.window->id))) {
                lastFocusWithin.erase(lastFocusWithin.begin());
            }
            lastFocusWithin[static_cast<xcb_window_t>(reading.window->id)] = *reading.focus;
        }
        if (reading.window != reported) {
            reported = reading.window;
            if (tell) {
                observers.post(reported);
            }
        }
    }

    void watch(xcb_window_t window) {
        if (window == watched) {
            return;
        }
        // Our own event mask on another client's window: theirs is untouched.
        if (watched != XCB_WINDOW_NONE) {
            events.listen(watched, XCB_EVENT_MASK_NO_EVENT);
        }
        if (window != XCB_WINDOW_NONE) {
            events.listen(window, XCB_EVENT_MASK_FOCUS_CHANGE);
        }
        watched = window;
    }

    void run() {
        pthread_setname_np(pthread_self(), "Talvoro X focus");
        pollfd fds[2] = {{xcb_get_file_descriptor(events.connection), POLLIN, 0},
                         {wakeFd, POLLIN, 0}};
        while (!stopping) {
            bool changed = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(events.connection)) {
                const auto type = static_cast<std::uint8_t>(event->response_type & 0x7F);
                if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
                    changed = true;
                } else if (type == XCB_PROPERTY_NOTIFY &&
                           reinterpret_cast<xcb_property_notify_event_t*>(event)->atom ==
                               events.activeWindow) {
                    changed = true;
                }
                // Errors (a watched window destroyed meanwhile) need nothing: the next
                // change is read afresh.
                std::free(event);
            }
            if (xcb_connection_has_error(events.connection) != 0) {
                break;
            }
            if (changed) {
                // Reading waits for replies, and events that come meanwhile are queued
                // without waking the poll: they are taken before it.
                refresh(true);
                continue;
            }
            xcb_flush(events.connection);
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
};

std::unique_ptr<X11WindowFocus> X11WindowFocus::open(const std::string& display) {
    auto follower = std::make_unique<Follower>();
    if (!follower->events.open(display) || !follower->requests.open(display)) {
        return nullptr;
    }
    follower->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (follower->wakeFd < 0) {
        return nullptr;
    }
    // The root tells of the focus going to no window or coming from none, and of the window
    // manager's active window.
    follower->events.listen(follower->events.root,
                            XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE);
    follower->refresh(false);
    Follower* running = follower.get();
    follower->thread = std::thread([running] { running->run(); });
    return std::unique_ptr<X11WindowFocus>(new X11WindowFocus(std::move(follower)));
}

X11WindowFocus::X11WindowFocus(std::unique_ptr<Follower> follower)
    : follower_(std::move(follower)) {}

X11WindowFocus::~X11WindowFocus() {
    follower_->stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(follower_->wakeFd, &one, sizeof one);
    follower_->thread.join();
}

std::optional<SessionWindow> X11WindowFocus::focusedWindow() {
    const std::lock_guard lock(follower_->requestsMutex);
    return follower_->requests.read().window;
}

bool X11WindowFocus::activate(const SessionWindow& window) {
    const std::lock_guard lock(follower_->requestsMutex);
    const DisplayConnection& x = follower_->requests;
    const auto target = static_cast<xcb_window_t>(window.id);
    if (window.id == 0 || window.id > 0xFFFFFFFFu || !x.exists(target)) {
        return false;
    }
    if (x.windowManagerActivates()) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = x.activeWindow;
        message.data.data32[0] = kSourceUser;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x.connection, 0, x.root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(x.connection);
        return true;
    }
    // No window manager to ask: the focus goes back where the user left it inside the window,
    // at the server's time of now, which no earlier change outdates.
    std::optional<xcb_window_t> inner;
    {
        const std::lock_guard remembered(follower_->lastFocusMutex);
        if (const auto found = follower_->lastFocusWithin.find(target);
            found != follower_->lastFocusWithin.end()) {
            inner = found->second;
        }
    }
    for (const xcb_window_t focus : {inner.value_or(target), target}) {
        xcb_generic_error_t* error = xcb_request_check(
            x.connection, xcb_set_input_focus_checked(x.connection, XCB_INPUT_FOCUS_PARENT, focus,
                                                      XCB_CURRENT_TIME));
        if (error == nullptr) {
            return true;
        }
        // The inner window is gone (or cannot take the focus): the window itself.
        std::free(error);
    }
    return false;
}

concurrency::Subscription X11WindowFocus::observe(concurrency::MainQueue& queue, Handler handler) {
    return follower_->observers.add(queue, std::move(handler));
}

}  // namespace platform::workspace

/*
 * Answers which application is in front by going from a window to its process and class. open
 * connects and looks up the root and both atoms once; frontmostApplication then picks the front
 * window, climbs to the application's window and reads its properties. The mutex is held for that
 * whole sequence, so queries from several threads run one after another.
 */
#include "Platform/Desktop/Workspace/X11Workspace.h"

#include <xcb/xcb.h>

#include "Platform/Desktop/Workspace/X11Windows.h"

namespace platform::workspace {

struct X11Workspace::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = 0;
    xcb_atom_t processID = 0;

    ~Connection() {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }

    // A missing property and one holding no window both fall through to the input focus.
    std::optional<xcb_window_t> frontWindow() const {
        if (const auto active = x11::cardinal(connection, root, activeWindow, XCB_ATOM_WINDOW);
            active && *active != XCB_WINDOW_NONE) {
            return *active;
        }
        return x11::inputFocus(connection, root);
    }
};

std::unique_ptr<X11Workspace> X11Workspace::open(const std::string& display) {
    auto connection = std::make_unique<Connection>();
    connection->connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect hands back a connection object even when it fails, so the error has to be asked
    // for. Returning here still disconnects it, through the destructor of Connection.
    if (xcb_connection_has_error(connection->connection) != 0) {
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection->connection);
    connection->root = xcb_setup_roots_iterator(setup).data->root;
    connection->activeWindow = x11::internAtom(connection->connection, "_NET_ACTIVE_WINDOW");
    connection->processID = x11::internAtom(connection->connection, "_NET_WM_PID");
    return std::unique_ptr<X11Workspace>(new X11Workspace(std::move(connection)));
}

X11Workspace::X11Workspace(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

X11Workspace::~X11Workspace() = default;

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    const std::lock_guard lock(mutex_);
    const Connection& x = *connection_;
    if (xcb_connection_has_error(x.connection) != 0) {
        return std::nullopt;
    }
    const std::optional<xcb_window_t> front = x.frontWindow();
    // The focus often sits on a child of the application's top-level window, which carries
    // the process id.
    const auto window =
        front ? x11::applicationWindow(x.connection, *front, x.root, x.processID) : std::nullopt;
    // A top-level window that names no process ends here too: without a process id there is no
    // application to report, even if the window has a class.
    if (!window || !window->processID) {
        return std::nullopt;
    }
    RunningApplication application;
    application.processID = static_cast<std::int32_t>(*window->processID);
    // WM_CLASS holds the instance name and the class name, each ending in a zero.
    if (const auto bytes =
            x11::property(x.connection, window->window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        const std::string both(bytes->begin(), bytes->end());
        // For "term", zero, "Term", zero, the split is at 4; the text from 5 on is cut at its own
        // zero, leaving "Term". Without a zero, or with nothing after it, identifier and name stay
        // unset and only the process id is reported.
        const std::size_t split = both.find('\0');
        if (split != std::string::npos && split + 1 < both.size()) {
            std::string className = both.substr(split + 1);
            className = className.substr(0, className.find('\0'));
            if (!className.empty()) {
                application.identifier = className;
                application.name = className;
            }
        }
    }
    return application;
}

}  // namespace platform::workspace

#include "Platform/Desktop/Workspace/X11Workspace.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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

    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    // The property's bytes; none when the window or the property is missing.
    std::optional<std::vector<std::uint8_t>> property(xcb_window_t window, xcb_atom_t name,
                                                      xcb_atom_t type) const {
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), &error);
        std::free(error);
        if (reply == nullptr) {
            return std::nullopt;
        }
        std::optional<std::vector<std::uint8_t>> bytes;
        const int length = xcb_get_property_value_length(reply);
        if (reply->type != XCB_ATOM_NONE && length > 0) {
            const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
            bytes.emplace(value, value + length);
        }
        std::free(reply);
        return bytes;
    }

    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t name,
                                          xcb_atom_t type) const {
        const auto bytes = property(window, name, type);
        if (!bytes || bytes->size() < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        std::memcpy(&value, bytes->data(), 4);
        return value;
    }

    std::optional<xcb_window_t> parent(xcb_window_t window) const {
        xcb_generic_error_t* error = nullptr;
        xcb_query_tree_reply_t* reply =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error);
        std::free(error);
        if (reply == nullptr) {
            return std::nullopt;
        }
        const xcb_window_t parentWindow = reply->parent;
        std::free(reply);
        if (parentWindow == XCB_WINDOW_NONE || parentWindow == root) {
            return std::nullopt;
        }
        return parentWindow;
    }

    std::optional<xcb_window_t> frontWindow() const {
        if (const auto active = cardinal(root, activeWindow, XCB_ATOM_WINDOW);
            active && *active != XCB_WINDOW_NONE) {
            return *active;
        }
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        if (reply == nullptr) {
            return std::nullopt;
        }
        const xcb_window_t focus = reply->focus;
        std::free(reply);
        // No focus, or focus following the pointer: no window of an application has it.
        if (focus == XCB_WINDOW_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root) {
            return std::nullopt;
        }
        return focus;
    }
};

std::unique_ptr<X11Workspace> X11Workspace::open(const std::string& display) {
    auto connection = std::make_unique<Connection>();
    connection->connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection->connection) != 0) {
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection->connection);
    connection->root = xcb_setup_roots_iterator(setup).data->root;
    connection->activeWindow = connection->atom("_NET_ACTIVE_WINDOW");
    connection->processID = connection->atom("_NET_WM_PID");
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
    std::optional<xcb_window_t> window = x.frontWindow();
    // The focus often sits on a child of the application's top-level window, which carries
    // the process id.
    for (int depth = 0; window && depth < 16; ++depth) {
        if (const auto processID = x.cardinal(*window, x.processID, XCB_ATOM_CARDINAL)) {
            RunningApplication application;
            application.processID = static_cast<std::int32_t>(*processID);
            // WM_CLASS holds the instance name and the class name, each ending in a zero.
            if (const auto bytes = x.property(*window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
                const std::string both(bytes->begin(), bytes->end());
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
        window = x.parent(*window);
    }
    return std::nullopt;
}

}  // namespace platform::workspace

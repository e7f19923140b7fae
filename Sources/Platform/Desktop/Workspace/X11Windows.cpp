/*
 * Wraps X11 requests in blocking calls that send one, wait for its reply and turn a missing reply
 * into an empty result. cardinal reads through property, while applicationWindow climbs towards
 * the root, asking cardinal for a process id at each level and parentOf for the next step. No
 * state is kept between calls, and replies are freed before returning, so callers get plain
 * copies.
 */
#include "Platform/Desktop/Workspace/X11Windows.h"

#include <cstdlib>
#include <cstring>

namespace platform::workspace::x11 {

namespace {

// How deep a window may sit inside its top-level window; deeper trees are not followed.
constexpr int kDepthLimit = 16;

// The window's parent, and whether it is the root; none when the window is gone.
struct Parent {
    xcb_window_t window = 0;
    bool isRoot = false;
};

std::optional<Parent> parentOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error);
    // Freeing null is harmless, so the error needs no test; a null reply alone tells of failure.
    std::free(error);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const Parent parent{reply->parent, reply->parent == reply->root};
    std::free(reply);
    return parent;
}

}  // namespace

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // The 0 has the server create an atom that does not exist yet, so XCB_ATOM_NONE here means the
    // request failed.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

std::optional<std::vector<std::uint8_t>> property(xcb_connection_t* connection, xcb_window_t window,
                                                  xcb_atom_t name, xcb_atom_t type) {
    xcb_generic_error_t* error = nullptr;
    // The length counts 32-bit units: at most 1024 * 4 = 4096 bytes are read, and a longer value
    // is cut there.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), &error);
    std::free(error);
    if (reply == nullptr) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> bytes;
    const int length = xcb_get_property_value_length(reply);
    // A missing property has type none; one stored under a type other than the one asked for comes
    // back without bytes. Both give none, as does an empty property.
    if (reply->type != XCB_ATOM_NONE && length > 0) {
        const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        bytes.emplace(value, value + length);
    }
    std::free(reply);
    return bytes;
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t name, xcb_atom_t type) {
    const auto bytes = property(connection, window, name, type);
    // With 3 bytes there is no whole value; with 8, the first 4 are used and the rest ignored.
    if (!bytes || bytes->size() < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, bytes->data(), 4);
    return value;
}

std::optional<xcb_window_t> inputFocus(xcb_connection_t* connection, xcb_window_t root) {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus == XCB_WINDOW_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root) {
        return std::nullopt;
    }
    return focus;
}

std::optional<ApplicationWindow> applicationWindow(xcb_connection_t* connection,
                                                   xcb_window_t window, xcb_window_t root,
                                                   xcb_atom_t processIDAtom) {
    if (window == root) {
        return std::nullopt;
    }
    // Say C sits in B, B in T, and T in the root. If only B names a process, C fails, B is tried
    // next and returned. If none does, T is returned without a process id, because its parent is
    // the root.
    for (int depth = 0; depth < kDepthLimit; ++depth) {
        if (const auto processID = cardinal(connection, window, processIDAtom, XCB_ATOM_CARDINAL)) {
            return ApplicationWindow{window, *processID};
        }
        const auto parent = parentOf(connection, window);
        if (!parent) {
            return std::nullopt;
        }
        if (parent->isRoot) {
            return ApplicationWindow{window, std::nullopt};
        }
        window = parent->window;
    }
    return std::nullopt;
}

}  // namespace platform::workspace::x11

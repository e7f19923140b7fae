#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::workspace::x11 {

// What the workspace's X11 backends read of the session's windows, over a connection of their
// own. A window that vanishes while it is read is no answer, never an error.

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// The property's bytes; none when the window or the property is missing.
std::optional<std::vector<std::uint8_t>> property(xcb_connection_t* connection, xcb_window_t window,
                                                  xcb_atom_t name, xcb_atom_t type);
// The first 32-bit value of the property.
std::optional<std::uint32_t> cardinal(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t name, xcb_atom_t type);

// The window that holds the keyboard focus, as the server says; none for no window, for the
// focus following the pointer, and for the root.
std::optional<xcb_window_t> inputFocus(xcb_connection_t* connection, xcb_window_t root);

// The application's window around `window`: the nearest window, from `window` up, that names
// its process (_NET_WM_PID); without one, the top-level window, a child of the root, whose
// process is unknown. None when `window` is gone.
struct ApplicationWindow {
    xcb_window_t window = 0;
    std::optional<std::uint32_t> processID;
};
std::optional<ApplicationWindow> applicationWindow(xcb_connection_t* connection,
                                                   xcb_window_t window, xcb_window_t root,
                                                   xcb_atom_t processIDAtom);

}  // namespace platform::workspace::x11

/*
 * Opens a connection to the X server for this one question, looks up the selection's atom and asks
 * who owns it. Failure at any step answers false.
 */
#include "Platform/Desktop/Workspace/Compositing.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace platform::workspace {

bool compositingManagerRuns(const std::string& display) {
    int screen = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screen), &xcb_disconnect);
    // xcb_connect reports failure through the connection it returns, not through null, and that
    // connection must be disconnected as well.
    if (xcb_connection_has_error(connection.get()) != 0) {
        return false;
    }
    // The connection sets the screen from the display's name: ":0.1" gives 1 and so
    // "_NET_WM_CM_S1".
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection.get(),
        xcb_intern_atom(connection.get(), 1, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr);
    if (atom == nullptr) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    // The lookup asks for an existing atom only (the 1 above). None means that no client has ever
    // used the name, so nothing can own the selection.
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection.get(), xcb_get_selection_owner(connection.get(), selection), nullptr);
    if (owner == nullptr) {
        return false;
    }
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

}  // namespace platform::workspace

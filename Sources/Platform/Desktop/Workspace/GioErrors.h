#pragma once

#include <gio/gio.h>

#include <string>

namespace platform::workspace {

// The message of a GIO error, which it frees and clears; "unknown failure" when GIO set none.
inline std::string takenMessage(GError*& error) {
    std::string message =
        error != nullptr && error->message != nullptr ? error->message : "unknown failure";
    g_clear_error(&error);
    return message;
}

}  // namespace platform::workspace

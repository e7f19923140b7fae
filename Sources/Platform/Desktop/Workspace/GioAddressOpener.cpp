/*
 * Opens an address in two stages: it finds the desktop's handler, then launches that handler with
 * the address as its one argument. The scheme decides the lookup, by content for file addresses
 * and by scheme name for the others. A failure at either stage is logged and answered with false.
 * The handler found is held by a small owner, so the early returns give its reference back too.
 */
#include "Platform/Desktop/Workspace/GioAddressOpener.h"

#include <gio/gio.h>

#include <string>

#include "Platform/Desktop/Workspace/GioErrors.h"

namespace platform::workspace {

namespace {

// Owns one reference of a GObject.
template <typename Object>
struct ObjectRef {
    Object* object = nullptr;
    ObjectRef() = default;
    explicit ObjectRef(Object* owned) : object(owned) {}
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    ~ObjectRef() {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

}  // namespace

bool GioAddressOpener::open(std::string_view address) {
    const std::string text(address);
    // GLib returns the scheme as an allocated string, or null when the text has none, so null is
    // ruled out before the std::string copy and the buffer is freed right after it.
    char* parsedScheme = g_uri_parse_scheme(text.c_str());
    if (parsedScheme == nullptr) {
        log_.log(log::LogType::defaultType, "Not opening \"" + text + "\": it is no address");
        return false;
    }
    const std::string scheme = parsedScheme;
    g_free(parsedScheme);

    ObjectRef<GAppInfo> handler;
    if (g_ascii_strcasecmp(scheme.c_str(), "file") == 0) {
        // Files are opened by what handles their content, not by a scheme handler.
        const ObjectRef<GFile> file(g_file_new_for_uri(text.c_str()));
        GError* error = nullptr;
        // GIO hands over a reference here and in the scheme lookup below; `handler` releases it.
        handler.object = g_file_query_default_handler(file.object, nullptr, &error);
        if (handler.object == nullptr) {
            log_.log(log::LogType::defaultType,
                     "Nothing on this desktop opens " + text + ": " + takenMessage(error));
            return false;
        }
    } else {
        handler.object = g_app_info_get_default_for_uri_scheme(scheme.c_str());
        if (handler.object == nullptr) {
            log_.log(log::LogType::defaultType, "Nothing on this desktop opens \"" + scheme +
                                                    "\" addresses; not opening " + text);
            return false;
        }
    }

    // A one-element list on the stack: its zeroed links end it, and it needs no freeing. The cast
    // is there because GList holds a non-const pointer; `text` outlives the launch.
    GList uris{};
    uris.data = const_cast<char*>(text.c_str());
    GError* error = nullptr;
    if (g_app_info_launch_uris(handler.object, &uris, nullptr, &error) == FALSE) {
        const char* name = g_app_info_get_name(handler.object);
        log_.log(log::LogType::error, std::string("Cannot start ") +
                                          (name != nullptr ? name : "the handler") + " to open " +
                                          text + ": " + takenMessage(error));
        return false;
    }
    return true;
}

}  // namespace platform::workspace

/*
 * Turns local paths into file addresses and hands them to the desktop. Folders and files share one
 * route, the default handler for the address. Pointing at a file first asks the file manager over
 * the session bus and falls back to that same route with the file's folder. A path that yields no
 * address is logged and refused before the desktop is asked.
 */
#include "Platform/Desktop/Workspace/GioFileOpener.h"

#include <gio/gio.h>

#include <string>
#include <system_error>

#include "Platform/Desktop/Workspace/GioErrors.h"

namespace platform::workspace {

namespace {

// The file: address of a local path, or empty when GIO cannot form one.
std::string addressOf(const std::filesystem::path& path) {
    std::error_code failure;
    const auto absolute = std::filesystem::absolute(path, failure);
    if (path.empty() || failure) {
        return {};
    }
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
    // The reason is dropped because callers learn of a failure from the empty result and log it
    // themselves; clearing a null error does nothing.
    g_clear_error(&error);
    if (uri == nullptr) {
        return {};
    }
    std::string address = uri;
    g_free(uri);
    return address;
}

}  // namespace

bool GioFileOpener::launchDefault(const std::filesystem::path& path) {
    const std::string address = addressOf(path);
    if (address.empty()) {
        log_.log(log::LogType::defaultType, "Not opening \"" + path.string() + "\": no address");
        return false;
    }
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error) == FALSE) {
        log_.log(log::LogType::defaultType,
                 "Nothing on this desktop opens " + address + ": " + takenMessage(error));
        return false;
    }
    return true;
}

bool GioFileOpener::openFolder(const std::filesystem::path& folder) {
    return launchDefault(folder);
}

bool GioFileOpener::openFile(const std::filesystem::path& file) {
    return launchDefault(file);
}

std::string GioFileOpener::fileManagerName() {
    std::string name = "Files";
    // FALSE also admits applications that cannot take URIs, since just the name is wanted. That
    // name belongs to `application`, so it is copied before the reference is released.
    if (GAppInfo* application = g_app_info_get_default_for_type("inode/directory", FALSE)) {
        if (const char* shown = g_app_info_get_name(application); shown != nullptr && *shown) {
            name = shown;
        }
        g_object_unref(application);
    }
    return name;
}

bool GioFileOpener::revealFile(const std::filesystem::path& file) {
    const std::string address = addressOf(file);
    if (address.empty()) {
        log_.log(log::LogType::defaultType, "Not showing \"" + file.string() + "\": no address");
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus != nullptr) {
        const gchar* items[] = {address.c_str(), nullptr};
        // The format takes the null-terminated `items` as the string array, followed by one
        // string. The call consumes the floating variant, so it is not released here. The calling
        // thread blocks for at most 5000 ms.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_object_unref(bus);
        // A reply of whatever content counts as success; null means the call failed and set
        // `error`. With no bus the call is skipped, so `error` still holds the connection failure
        // for the log below.
        if (reply != nullptr) {
            g_variant_unref(reply);
            return true;
        }
    }
    // No file manager to point at the file: its folder is the next best thing.
    log_.log(log::LogType::defaultType, "No file manager shows " + address + " (" +
                                            takenMessage(error) + "); opening its folder");
    // The answer is now whether the folder opened, so true does not promise that the file is
    // selected. For "/home/u/a.txt" this opens "/home/u".
    return launchDefault(file.parent_path());
}

}  // namespace platform::workspace

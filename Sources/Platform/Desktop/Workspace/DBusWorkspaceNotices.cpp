/*
 * Turns D-Bus signals from logind and the screen saver into notices for the observers. The
 * constructor connects to both buses, subscribes and reads the session's present state on the
 * caller's thread; after that a thread of its own runs a private main context, where the signal
 * callbacks run and post. A bus or session that cannot be found leaves its watch off without
 * failing the others. The session's and the lock's last known states are kept so that repeats are
 * dropped, while sleep signals are passed on as they come. Teardown joins the thread before it
 * releases anything the callbacks use.
 */
#include "Platform/Desktop/Workspace/DBusWorkspaceNotices.h"

#include <gio/gio.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Desktop/Workspace/WorkspaceNoticeObservers.h"
#include "Platform/System/Environment.h"

namespace platform::workspace {

namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
constexpr const char* kUserInterface = "org.freedesktop.login1.User";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kScreenSaverInterfaces[] = {"org.freedesktop.ScreenSaver",
                                                  "org.gnome.ScreenSaver"};
// Long enough for a busy logind, short enough that a hung one does not hold up the start.
constexpr int kCallTimeoutMilliseconds = 5000;

// Copies the message before freeing the error that holds it, and leaves the caller's pointer null,
// as GLib requires of an error variable that is passed to another call.
std::string takeMessage(GError*& error) {
    std::string message = error != nullptr && error->message != nullptr ? error->message
                                                                        : "unknown failure";
    g_clear_error(&error);
    return message;
}

// Reads a boolean out of a "(b)" tuple; none for anything else.
std::optional<bool> booleanArgument(GVariant* parameters) {
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
        return std::nullopt;
    }
    // A gboolean is an int, so g_variant_get writes more bytes than a C++ bool may have; the value
    // is converted afterwards.
    gboolean value = FALSE;
    g_variant_get(parameters, "(b)", &value);
    return value != FALSE;
}

}  // namespace

// What the watcher owns. GDBus callbacks receive its bare address, so it must neither move nor go
// away while a subscription exists; the unique_ptr holding it and the order of steps in stop() see
// to that.
struct DBusWorkspaceNotices::Core {
    explicit Core(log::Logger logger) : log(std::move(logger)) {}

    log::Logger log;
    WorkspaceNoticeObservers observers;

    GMainContext* context = g_main_context_new();
    std::thread thread;
    // Set by the thread that tears down and read by the watching thread, hence atomic.
    std::atomic<bool> stopping = false;

    GDBusConnection* systemBus = nullptr;
    GDBusConnection* sessionBus = nullptr;
    // An id has a meaning only on the connection that gave it, so the two are kept together. The
    // pointers are borrowed; systemBus and sessionBus hold the references.
    std::vector<std::pair<GDBusConnection*, guint>> subscriptions;
    std::string sessionPath;
    // The three flags are written only during start(), before the thread exists and the
    // constructor returns, so the getters read them without a lock.
    bool sleepWatched = false;
    bool sessionWatched = false;
    bool lockWatched = false;

    // Set up before the thread starts, then touched on the thread only.
    std::optional<bool> sessionActive;
    // Empty until the first announcement, because the lock's state is not read at the start. That
    // first announcement is therefore posted even when it says "unlocked".
    std::optional<bool> screenLocked;

    void start();
    void stop();

    GDBusConnection* connect(GBusType type, const char* name);
    void subscribe(GDBusConnection* bus, const char* sender, const char* interface,
                   const char* member, const char* path, const char* arg0,
                   GDBusSignalCallback callback);
    // Waits for the bus to answer a call, which it does after every request sent before it:
    // the subscriptions' match rules are then in place.
    void roundTrip(GDBusConnection* bus);
    // The caller owns the reply and must unref it. Null means failure, and `failure`, when given,
    // then receives the message.
    GVariant* callLogind(const char* path, const char* interface, const char* method,
                         GVariant* parameters, const char* replyType, std::string* failure);
    std::optional<std::string> findSessionPath();
    std::optional<bool> readSessionActive();

    void watchLogind();
    void watchScreenSaver();

    void sessionActiveIs(bool active);
    void screenLockedIs(bool locked);

    static void prepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer self);
    static void sessionPropertiesChanged(GDBusConnection*, const gchar*, const gchar*,
                                         const gchar*, const gchar*, GVariant* parameters,
                                         gpointer self);
    static void screenSaverActiveChanged(GDBusConnection*, const gchar*, const gchar*,
                                         const gchar*, const gchar*, GVariant* parameters,
                                         gpointer self);
};

DBusWorkspaceNotices::DBusWorkspaceNotices(log::Logger log)
    : core_(std::make_unique<Core>(std::move(log))) {
    core_->start();
}

DBusWorkspaceNotices::~DBusWorkspaceNotices() {
    // Waits for the watching thread to end, so the object must not be destroyed from that thread.
    core_->stop();
}

concurrency::Subscription DBusWorkspaceNotices::observe(concurrency::MainQueue& queue,
                                                        Handler handler) {
    return core_->observers.add(queue, std::move(handler));
}

// True once the system bus was reached and the signal subscribed to, whether or not logind is
// there to send it.
bool DBusWorkspaceNotices::watchesSleep() const {
    return core_->sleepWatched;
}

// Also needs a login session to have been found, so it can be false while sleep is watched.
bool DBusWorkspaceNotices::watchesLoginSession() const {
    return core_->sessionWatched;
}

// True once the session bus was reached, even when no screen saver is running on it.
bool DBusWorkspaceNotices::watchesScreenLock() const {
    return core_->lockWatched;
}

// Setting up and tearing down -------------------------------------------------------------

void DBusWorkspaceNotices::Core::start() {
    // The signal callbacks run in the main context that is the thread's default while they
    // are subscribed: ours, which only our thread runs once it starts.
    g_main_context_push_thread_default(context);
    systemBus = connect(G_BUS_TYPE_SYSTEM, "system");
    if (systemBus != nullptr) {
        watchLogind();
    }
    sessionBus = connect(G_BUS_TYPE_SESSION, "session");
    if (sessionBus != nullptr) {
        watchScreenSaver();
    }
    // GDBus learns which connection owns logind's name through replies dispatched in this
    // context; the round trips have brought them, and handling them now means that a signal
    // sent once we return is already told apart from a forged one.
    while (g_main_context_iteration(context, FALSE) != FALSE) {
    }
    // This also gives up ownership of the context, which only one thread can have at a time; the
    // new thread takes it over below.
    g_main_context_pop_thread_default(context);

    thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "Talvoro workspace");
        g_main_context_push_thread_default(context);
        // A flag and a wake-up rather than a main loop, whose quit is lost when it comes
        // before the loop has started running.
        while (!stopping.load()) {
            // Blocks until there is something to dispatch or the context is woken. A wake-up that
            // comes between the check of the flag and this call is remembered and makes the call
            // return, so a stop is not missed.
            g_main_context_iteration(context, TRUE);
        }
        g_main_context_pop_thread_default(context);
    });
}

void DBusWorkspaceNotices::Core::stop() {
    // The flag goes first: woken before it was set, the thread could find it false and go back to
    // sleep with no further wake-up coming.
    stopping = true;
    g_main_context_wakeup(context);
    if (thread.joinable()) {
        // A callback that is running is waited for. It may itself be asking logind for the
        // session's state, so this can take up to that call's timeout of 5 seconds.
        thread.join();
    }
    // Nothing runs the context any more, so no callback can run after this.
    for (const auto& [bus, id] : subscriptions) {
        // Done while the connections are still referenced, since the list only borrows them.
        g_dbus_connection_signal_unsubscribe(bus, id);
    }
    subscriptions.clear();
    for (GDBusConnection* bus : {systemBus, sessionBus}) {
        if (bus != nullptr) {
            // Closing affects nobody else, because connect() made this connection for the watcher
            // alone.
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }
    systemBus = nullptr;
    sessionBus = nullptr;
    // Dispatches still pending in the context are dropped with it.
    g_main_context_unref(context);
    context = nullptr;
}

// Gives a connection whose reference the caller owns, or null after logging why. Null is an
// ordinary outcome that start() answers by leaving out that bus's watches.
GDBusConnection* DBusWorkspaceNotices::Core::connect(GBusType type, const char* name) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, &error);
    if (address == nullptr) {
        log.log(log::LogType::defaultType,
                std::string("No ") + name + " bus to watch: " + takeMessage(error));
        return nullptr;
    }
    // A connection of our own: the shared one would end the process when the bus goes away.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (bus == nullptr) {
        log.log(log::LogType::defaultType,
                std::string("Cannot reach the ") + name + " bus: " + takeMessage(error));
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

// A null sender, path or arg0 matches any value. Must be called while `context` is the thread's
// default, because GDBus delivers the callback in the context that is the default at this moment.
void DBusWorkspaceNotices::Core::subscribe(GDBusConnection* bus, const char* sender,
                                           const char* interface, const char* member,
                                           const char* path, const char* arg0,
                                           GDBusSignalCallback callback) {
    const guint id = g_dbus_connection_signal_subscribe(bus, sender, interface, member, path, arg0,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, callback, this,
                                                        nullptr);
    subscriptions.emplace_back(bus, id);
}

void DBusWorkspaceNotices::Core::roundTrip(GDBusConnection* bus) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds,
        nullptr, &error);
    // The answer itself does not matter, only that it came. After an error or a timeout the setup
    // goes on all the same.
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        g_clear_error(&error);
    }
}

// Waits for logind's answer, at most for the timeout. GDBus turns a reply of another type than
// `replyType` into an error, so callers can unpack what they get without checking its outer type.
// Floating `parameters` from g_variant_new are consumed by the call.
GVariant* DBusWorkspaceNotices::Core::callLogind(const char* path, const char* interface,
                                                 const char* method, GVariant* parameters,
                                                 const char* replyType, std::string* failure) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        systemBus, kLogindName, path, interface, method, parameters, G_VARIANT_TYPE(replyType),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, &error);
    if (reply == nullptr) {
        const std::string message = takeMessage(error);
        if (failure != nullptr) {
            *failure = message;
        }
    }
    return reply;
}

// Logind: sleep, wake and the login session ----------------------------------------------

void DBusWorkspaceNotices::Core::watchLogind() {
    // Naming the sender limits the callback to signals from the connection that owns logind's
    // name.
    subscribe(systemBus, kLogindName, kManagerInterface, "PrepareForSleep", kLogindPath, nullptr,
              &Core::prepareForSleep);
    sleepWatched = true;

    if (const auto path = findSessionPath()) {
        sessionPath = *path;
        // Subscribed before the first read, so that no change falls between the two.
        subscribe(systemBus, kLogindName, kPropertiesInterface, "PropertiesChanged",
                  sessionPath.c_str(), kSessionInterface, &Core::sessionPropertiesChanged);
        sessionWatched = true;
        // Stored without posting, so observers hear of changes only and not of the state at the
        // start. If a change came in just before this read, its signal is handled later, repeats
        // the value stored here and is dropped.
        sessionActive = readSessionActive();
    }
    roundTrip(systemBus);
}

std::optional<std::string> DBusWorkspaceNotices::Core::findSessionPath() {
    // Takes over the reply. "&o" yields a pointer into the reply's own memory, so the path is
    // copied before the reply is released.
    auto pathOf = [](GVariant* reply) {
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        std::string result = path;
        g_variant_unref(reply);
        return result;
    };
    // Keeps the message of the first lookup only; the fallbacks pass null, and the log entry at
    // the end gives the reason the process's own session was not found.
    std::string failure;
    // The session the process runs in...
    if (GVariant* reply =
            callLogind(kLogindPath, kManagerInterface, "GetSessionByPID",
                       g_variant_new("(u)", static_cast<guint32>(::getpid())), "(o)", &failure)) {
        return pathOf(reply);
    }
    // ...or, for a program that a user service manager started outside every session, the
    // one its environment names...
    if (const auto id = system::environmentValue("XDG_SESSION_ID"); id && !id->empty()) {
        if (GVariant* reply = callLogind(kLogindPath, kManagerInterface, "GetSession",
                                         g_variant_new("(s)", id->c_str()), "(o)", nullptr)) {
            return pathOf(reply);
        }
    }
    // ...or the one that holds the user's graphical display.
    if (GVariant* reply =
            callLogind(kLogindPath, kManagerInterface, "GetUser",
                       g_variant_new("(u)", static_cast<guint32>(::getuid())), "(o)", nullptr)) {
        const std::string userPath = pathOf(reply);
        // The property comes wrapped in a variant and holds the session's id and object path.
        if (GVariant* display =
                callLogind(userPath.c_str(), kPropertiesInterface, "Get",
                           g_variant_new("(ss)", kUserInterface, "Display"), "(v)", nullptr)) {
            GVariant* value = nullptr;
            g_variant_get(display, "(v)", &value);
            std::optional<std::string> path;
            if (g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) {
                const gchar* objectPath = nullptr;
                g_variant_get(value, "(&s&o)", nullptr, &objectPath);
                // logind gives "/" as the path when the user has no graphical session.
                if (objectPath != nullptr && std::string_view(objectPath) != "/") {
                    path = objectPath;
                }
            }
            // objectPath pointed into this value; `path` holds a copy by now.
            g_variant_unref(value);
            g_variant_unref(display);
            if (path) {
                return path;
            }
        }
    }
    log.log(log::LogType::defaultType,
            "No login session to watch for this process: " + failure);
    return std::nullopt;
}

// Asks logind and waits for the answer, on the constructor's thread at first and in a signal
// callback later. None when the call fails or the property is no boolean; the caller then has no
// state to store or report.
std::optional<bool> DBusWorkspaceNotices::Core::readSessionActive() {
    GVariant* reply =
        callLogind(sessionPath.c_str(), kPropertiesInterface, "Get",
                   g_variant_new("(ss)", kSessionInterface, "Active"), "(v)", nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<bool> active;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        active = g_variant_get_boolean(value) != FALSE;
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return active;
}

void DBusWorkspaceNotices::Core::prepareForSleep(GDBusConnection*, const gchar*, const gchar*,
                                                 const gchar*, const gchar*,
                                                 GVariant* parameters, gpointer self) {
    // logind sends true just before the machine sleeps and false after it has woken. No state is
    // kept, so each well-formed signal posts one notice.
    if (const auto sleeping = booleanArgument(parameters)) {
        static_cast<Core*>(self)->observers.post(*sleeping ? WorkspaceNotice::willSleep
                                                           : WorkspaceNotice::didWake);
    }
}

// The signal carries an interface's name, its changed properties with their values, and the names
// of those that changed without a value being sent. Other properties of the session arrive here
// too and leave `active` empty, so they post nothing.
void DBusWorkspaceNotices::Core::sessionPropertiesChanged(GDBusConnection*, const gchar*,
                                                          const gchar*, const gchar*,
                                                          const gchar*, GVariant* parameters,
                                                          gpointer self) {
    auto& core = *static_cast<Core*>(self);
    // g_variant_get needs a value that fits its format string, so anything of another shape is
    // turned away first.
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
        return;
    }
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    const gchar** invalidated = nullptr;
    // The three parts are owned differently: "&s" borrows the name from `parameters`, "@a{sv}"
    // gives a new reference to the dictionary, and "^a&s" gives a new array of borrowed strings.
    g_variant_get(parameters, "(&s@a{sv}^a&s)", &interface, &changed, &invalidated);
    std::optional<bool> active;
    if (GVariant* value = g_variant_lookup_value(changed, "Active", G_VARIANT_TYPE_BOOLEAN)) {
        active = g_variant_get_boolean(value) != FALSE;
        g_variant_unref(value);
    } else if (invalidated != nullptr && g_strv_contains(invalidated, "Active")) {
        // Announced without its value: ask for it.
        active = core.readSessionActive();
    }
    g_variant_unref(changed);
    // Only the array is freed; its strings belong to `parameters`.
    g_free(static_cast<gpointer>(invalidated));
    if (active && std::string_view(interface) == kSessionInterface) {
        core.sessionActiveIs(*active);
    }
}

void DBusWorkspaceNotices::Core::sessionActiveIs(bool active) {
    // An empty optional equals neither true nor false, so when the first read failed, the next
    // known state is posted. After a read of true, a signal of true does nothing and one of false
    // posts sessionDidResignActive.
    if (sessionActive == active) {
        return;
    }
    sessionActive = active;
    observers.post(active ? WorkspaceNotice::sessionDidBecomeActive
                          : WorkspaceNotice::sessionDidResignActive);
}

// The screen saver: the lock ---------------------------------------------------------------

void DBusWorkspaceNotices::Core::watchScreenSaver() {
    for (const char* interface : kScreenSaverInterfaces) {
        // No sender is named, so the signal is taken from whichever connection on the session bus
        // sends it.
        subscribe(sessionBus, nullptr, interface, "ActiveChanged", nullptr, nullptr,
                  &Core::screenSaverActiveChanged);
    }
    lockWatched = true;
    // Makes sure that the signals are being delivered before the constructor returns.
    roundTrip(sessionBus);
}

void DBusWorkspaceNotices::Core::screenSaverActiveChanged(GDBusConnection*, const gchar*,
                                                          const gchar*, const gchar*,
                                                          const gchar*, GVariant* parameters,
                                                          gpointer self) {
    if (const auto locked = booleanArgument(parameters)) {
        static_cast<Core*>(self)->screenLockedIs(*locked);
    }
}

void DBusWorkspaceNotices::Core::screenLockedIs(bool locked) {
    // Both interfaces lead here, so a screen saver that announces one lock on each gives two calls
    // with true but a single screenIsLocked.
    if (screenLocked == locked) {
        return;
    }
    screenLocked = locked;
    observers.post(locked ? WorkspaceNotice::screenIsLocked : WorkspaceNotice::screenIsUnlocked);
}

}  // namespace platform::workspace

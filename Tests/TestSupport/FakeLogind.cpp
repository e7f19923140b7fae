/*
 * Serves a small logind over D-Bus through GLib, with all state in Core. One connection owns the
 * name, answers calls and sends the genuine signals; a second one exists only to send a signal
 * from a different sender. start() has to succeed before any signal is sent, as both connections
 * are null until then. Calls are answered on Core's thread, while signals go out from the thread
 * that asks for them. The session's Active value is shared between the two and is therefore
 * atomic.
 */
#include "TestSupport/FakeLogind.h"

#include <gio/gio.h>

#include <atomic>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

constexpr const char* kName = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

// start() picks these interfaces by position (0 manager, 1 session, 2 user), so their order here
// must match the table there. The argument and property types must also match the values that
// methodCall and getProperty build.
constexpr const char* kIntrospection = R"(
<node>
  <interface name='org.freedesktop.login1.Manager'>
    <method name='GetSessionByPID'>
      <arg type='u' direction='in'/><arg type='o' direction='out'/>
    </method>
    <method name='GetSession'>
      <arg type='s' direction='in'/><arg type='o' direction='out'/>
    </method>
    <method name='GetUser'>
      <arg type='u' direction='in'/><arg type='o' direction='out'/>
    </method>
    <signal name='PrepareForSleep'><arg type='b'/></signal>
  </interface>
  <interface name='org.freedesktop.login1.Session'>
    <property name='Active' type='b' access='read'/>
  </interface>
  <interface name='org.freedesktop.login1.User'>
    <property name='Display' type='(so)' access='read'/>
  </interface>
</node>)";

// Opens a new connection on each call, not GLib's shared one, so that two calls give two senders
// with different unique names on the bus. Returns null with the failure text set when it cannot
// connect.
GDBusConnection* connectTo(const std::string& address, std::string& failure) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus == nullptr) {
        failure = std::string("cannot connect to the bus: ") + error->message;
        g_clear_error(&error);
    }
    return bus;
}

// Blocks until the bus has answered a harmless call. Only the arrival of the answer matters, so
// its content is dropped and an error is ignored.
void roundTrip(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
}

}  // namespace

// The address and look-ups are set before the thread starts and only read afterwards, so they need
// no lock. The two atomics are what other threads change while it runs.
struct FakeLogind::Core {
    std::string address;
    Lookups lookups;
    std::string failure;
    std::atomic<bool> active = true;

    GMainContext* context = g_main_context_new();
    std::thread thread;
    std::atomic<bool> stopping = false;
    GDBusNodeInfo* node = nullptr;
    GDBusConnection* bus = nullptr;
    GDBusConnection* forger = nullptr;
    std::vector<guint> registrations;

    // Runs on Core's thread. Each path answers the invocation exactly once, which GDBus requires:
    // a call left unanswered would keep its caller waiting until it times out.
    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self) {
        const auto& core = *static_cast<Core*>(self);
        const std::string_view name = method;
        if (name == "GetSessionByPID" && core.lookups.byProcess) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
        } else if (name == "GetSessionByPID") {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.login1.NoSessionForPID",
                "PID does not belong to any known session");
        } else if (name == "GetSession") {
            const gchar* id = nullptr;
            // "&s" borrows the string from the parameters, so it is not freed and is valid only as
            // long as they are.
            g_variant_get(parameters, "(&s)", &id);
            if (core.lookups.byIdentifier && std::string_view(id) == kSessionID) {
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(o)", kSessionPath));
            } else {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.login1.NoSuchSession", "No such session");
            }
        } else if (name == "GetUser" && core.lookups.byUserDisplay) {
            // A GetUser call with byUserDisplay off falls through to the error below.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kUserPath));
        } else {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.login1.NoSuchUser", "No such user");
        }
    }

    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*,
                                 const gchar* interface, const gchar* property, GError**,
                                 gpointer self) {
        const auto& core = *static_cast<Core*>(self);
        if (std::string_view(interface) == kSessionInterface &&
            std::string_view(property) == "Active") {
            return g_variant_new_boolean(core.active.load() ? TRUE : FALSE);
        }
        // GDBus asks only for properties named in the introspection, so whatever is not the
        // session's Active is the user's Display: the pair of session identifier and path.
        return g_variant_new("(so)", kSessionID, kSessionPath);
    }

    // The order matters: the objects are registered before the name is requested, so a client that
    // sees the name finds them in place. Calls that arrive before the thread runs wait in the
    // context. A failure at any step leaves what was made so far to the destructor.
    bool start() {
        GError* error = nullptr;
        node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
        if (node == nullptr) {
            failure = std::string("bad introspection: ") + error->message;
            g_clear_error(&error);
            return false;
        }
        bus = connectTo(address, failure);
        // The second connection is tried only when the first succeeded, so the failure text of the
        // first is not overwritten.
        forger = bus != nullptr ? connectTo(address, failure) : nullptr;
        if (forger == nullptr) {
            return false;
        }
        static const GDBusInterfaceVTable vtable{&Core::methodCall, &Core::getProperty, nullptr,
                                                 {}};
        // Calls are answered in the main context that is the default while registering: ours.
        g_main_context_push_thread_default(context);
        // The number beside each path is the position of its interface in kIntrospection.
        const std::pair<const char*, int> objects[] = {
            {kManagerPath, 0}, {kSessionPath, 1}, {kUserPath, 2}};
        for (const auto& [path, interface] : objects) {
            const guint id = g_dbus_connection_register_object(
                bus, path, node->interfaces[interface], &vtable, this, nullptr, &error);
            if (id == 0) {
                failure = std::string("cannot serve ") + path + ": " + error->message;
                g_clear_error(&error);
                g_main_context_pop_thread_default(context);
                return false;
            }
            registrations.push_back(id);
        }
        g_main_context_pop_thread_default(context);

        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", kName, 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (reply == nullptr) {
            failure = std::string("cannot take logind's name: ") + error->message;
            g_clear_error(&error);
            return false;
        }
        guint result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        // Any result but 1 counts as not owning the name, and start() fails: clients would
        // otherwise be talking to another owner.
        if (result != 1) {
            failure = "logind's name is taken";
            return false;
        }
        thread = std::thread([this] {
            g_main_context_push_thread_default(context);
            while (!stopping.load()) {
                // Blocks until there is something to dispatch, so setting the stop flag alone
                // would not end the loop; the destructor also wakes the context.
                g_main_context_iteration(context, TRUE);
            }
            g_main_context_pop_thread_default(context);
        });
        return true;
    }

    // Without a destination the signal is a broadcast. The floating parameters are taken over by
    // the emit call. The flush returns once the message is written to the connection, which does
    // not yet mean that the bus has routed it.
    void emit(GDBusConnection* from, const char* path, const char* interface,
              const char* member, GVariant* parameters) {
        g_dbus_connection_emit_signal(from, nullptr, path, interface, member, parameters, nullptr);
        g_dbus_connection_flush_sync(from, nullptr, nullptr);
    }

    ~Core() {
        // The flag is set before the wake-up; the other way round, the thread could wake, find it
        // still false and block again.
        stopping = true;
        g_main_context_wakeup(context);
        // There is no thread to join when start() failed or was never called. Joining comes before
        // the rest because the handlers use this object and its connection.
        if (thread.joinable()) {
            thread.join();
        }
        for (const guint id : registrations) {
            g_dbus_connection_unregister_object(bus, id);
        }
        for (GDBusConnection* connection : {bus, forger}) {
            if (connection != nullptr) {
                g_dbus_connection_close_sync(connection, nullptr, nullptr);
                g_object_unref(connection);
            }
        }
        if (node != nullptr) {
            g_dbus_node_info_unref(node);
        }
        g_main_context_unref(context);
    }
};

FakeLogind::FakeLogind(std::string busAddress, Lookups lookups)
    : core_(std::make_unique<Core>()) {
    core_->address = std::move(busAddress);
    core_->lookups = lookups;
}

// Defined here because destroying the unique_ptr needs the complete Core, which the header only
// declares.
FakeLogind::~FakeLogind() = default;

bool FakeLogind::start() {
    return core_->start();
}

const std::string& FakeLogind::failure() const {
    return core_->failure;
}

void FakeLogind::prepareForSleep(bool sleeping) {
    core_->emit(core_->bus, kManagerPath, kManagerInterface, "PrepareForSleep",
                g_variant_new("(b)", sleeping ? TRUE : FALSE));
}

void FakeLogind::forgePrepareForSleep(bool sleeping) {
    // Path, interface, member and value equal those of the genuine signal; only the sending
    // connection differs, so a receiver can tell them apart by the sender alone.
    core_->emit(core_->forger, kManagerPath, kManagerInterface, "PrepareForSleep",
                g_variant_new("(b)", sleeping ? TRUE : FALSE));
    // Once the bus answers, it has routed the signal before.
    roundTrip(core_->forger);
}

void FakeLogind::setSessionActive(bool active, Announce announce) {
    // Stored before the signal goes out, so a client that reads the property in response gets the
    // new value. With invalidatedOnly that read is its only way to learn it.
    core_->active = active;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    GVariantBuilder invalidated;
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    if (announce == Announce::withValue) {
        g_variant_builder_add(&changed, "{sv}", "Active", g_variant_new_boolean(active));
    } else {
        g_variant_builder_add(&invalidated, "s", "Active");
    }
    // Both containers are always sent, one of them empty. Building the tuple consumes the two
    // builders, so they need no clearing.
    core_->emit(core_->bus, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                g_variant_new("(sa{sv}as)", kSessionInterface, &changed, &invalidated));
}

}  // namespace testsupport

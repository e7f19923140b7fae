#include "Platform/Desktop/Accessibility/AtspiAccessibility.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <semaphore>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/System/Environment.h"
#include "Platform/Text/UTF16.h"

// Last: Xlib's macros (None, Status, Bool...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace platform::accessibility {

namespace {

constexpr const char* kSystemWideIdentity = "atspi:system-wide";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
// How many elements a search for the focused element visits at most.
constexpr int kFocusSearchLimit = 4000;

// A reference to one AT-SPI object, owned by the service's thread: the object is released
// there too.
class AtspiHandle final : public ElementHandle {
  public:
    AtspiHandle(std::string identity, std::int32_t processID, AtspiAccessible* accessible,
                std::weak_ptr<AtspiAccessibility::Core> core)
        : ElementHandle(std::move(identity), processID),
          accessible_(accessible),
          core_(std::move(core)) {}
    ~AtspiHandle() override;

    AtspiAccessible* accessible() const { return accessible_; }

  private:
    AtspiAccessible* accessible_;
    std::weak_ptr<AtspiAccessibility::Core> core_;
};

std::string identityOf(AtspiAccessible* accessible) {
    if (accessible == nullptr) {
        return {};
    }
    AtspiObject* object = ATSPI_OBJECT(accessible);
    if (object->app == nullptr || object->app->bus_name == nullptr || object->path == nullptr) {
        return {};
    }
    return std::string(object->app->bus_name) + object->path;
}

std::string applicationIdentityOf(AtspiAccessible* accessible) {
    AtspiObject* object = ATSPI_OBJECT(accessible);
    if (object->app == nullptr || object->app->bus_name == nullptr) {
        return {};
    }
    return std::string(object->app->bus_name) + kRootPath;
}

// A GError that frees itself; each call that fails is simply no answer.
class ErrorSlot {
  public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() { g_clear_error(&error_); }
    GError** operator&() {
        g_clear_error(&error_);
        return &error_;
    }
    bool failed() const { return error_ != nullptr; }

  private:
    GError* error_ = nullptr;
};

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    if (states == nullptr) {
        return false;
    }
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

const char* roleName(AtspiAccessible* accessible, bool& known) {
    ErrorSlot error;
    const AtspiRole role = atspi_accessible_get_role(accessible, &error);
    known = !error.failed();
    if (!known) {
        return kRoleUnknown;
    }
    switch (role) {
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_EDITBAR:
        case ATSPI_ROLE_TEXT:
            return hasState(accessible, ATSPI_STATE_MULTI_LINE) ? kRoleTextArea : kRoleTextField;
        case ATSPI_ROLE_TERMINAL:
        case ATSPI_ROLE_DOCUMENT_TEXT:
            return kRoleTextArea;
        case ATSPI_ROLE_COMBO_BOX:
            return kRoleComboBox;
        case ATSPI_ROLE_APPLICATION:
            return kRoleApplication;
        case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_WINDOW:
        case ATSPI_ROLE_DIALOG:
            return kRoleWindow;
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
            return kRoleButton;
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_STATIC:
        case ATSPI_ROLE_LABEL:
            return kRoleStaticText;
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_GROUPING:
            return kRoleGroup;
        default:
            return kRoleUnknown;
    }
}

bool isPassword(AtspiAccessible* accessible) {
    ErrorSlot error;
    return atspi_accessible_get_role(accessible, &error) == ATSPI_ROLE_PASSWORD_TEXT &&
           !error.failed();
}

bool isTextRole(const char* role) {
    return role == kRoleTextField || role == kRoleTextArea || role == kRoleComboBox;
}

// AT-SPI counts offsets in characters (scalars); the interface in UTF-16 units.
std::int64_t unitOffset(const std::u16string& text, long scalars) {
    std::int64_t units = 0;
    for (long count = 0; count < scalars && units < static_cast<std::int64_t>(text.size());
         ++count) {
        units += text::isLeadingSurrogate(text[static_cast<std::size_t>(units)]) ? 2 : 1;
    }
    return std::min<std::int64_t>(units, static_cast<std::int64_t>(text.size()));
}

// The characters (scalars) of a UTF-16 text; a lone surrogate counts as one.
std::size_t scalarCount(const std::u16string& text) {
    std::size_t count = 0;
    for (std::size_t unit = 0; unit < text.size(); ++unit, ++count) {
        if (text::isLeadingSurrogate(text[unit]) && unit + 1 < text.size()) {
            ++unit;
        }
    }
    return count;
}

std::optional<std::u16string> wholeText(AtspiText* textInterface) {
    ErrorSlot error;
    gchar* utf8 = atspi_text_get_text(textInterface, 0, -1, &error);
    if (utf8 == nullptr || error.failed()) {
        g_free(utf8);
        return std::nullopt;
    }
    std::u16string result = text::utf16(utf8);
    g_free(utf8);
    return result;
}

// Whether a bus answers at `address`. libatspi treats a session bus it cannot reach as a
// broken program and aborts the process inside libdbus, so the service tries the bus itself
// before handing it to libatspi.
bool busAnswers(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    bool answers = connection != nullptr && !dbus_error_is_set(&error);
    if (answers) {
        answers = dbus_bus_register(connection, &error) && !dbus_error_is_set(&error);
    }
    if (connection != nullptr) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    dbus_error_free(&error);
    return answers;
}

// The accessibility bus is found through an address of its own or through the session bus;
// with neither reachable there is no accessibility at all (and no bus is started for us).
bool accessibilityBusReachable() {
    if (const auto own = system::environmentValue("AT_SPI_BUS_ADDRESS"); own && !own->empty()) {
        return busAnswers(*own);
    }
    const auto session = system::environmentValue("DBUS_SESSION_BUS_ADDRESS");
    return session && !session->empty() && busAnswers(*session);
}

// Gives libatspi the main context its events are dispatched in, on the thread that runs it.
// libatspi remembers the context it was last given by its address alone, and may still touch
// sources it attached there (its deferred events) when it is given the next: the last context
// given is kept alive until another replaces it, so that a later service's context can never be
// taken for a stopped one's at the same address, nor a source of the old one be left dangling.
void giveLibraryContext(GMainContext* context) {
    static std::mutex mutex;
    static GMainContext* given = nullptr;
    const std::lock_guard lock(mutex);
    g_main_context_ref(context);
    atspi_set_main_context(context);
    if (given != nullptr) {
        g_main_context_unref(given);
    }
    given = context;
}

gboolean runJob(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteJob(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

struct AtspiAccessibility::Core : std::enable_shared_from_this<AtspiAccessibility::Core> {
    struct ObserverEntry {
        std::int32_t processID = 0;
        ObserverCallback callback;
        Deliver deliver;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    struct Registration {
        std::uint64_t observer = 0;
        std::string identity;
        std::string notification;
        Element element;
    };

    std::shared_ptr<time::Clock> clock;
    std::optional<std::string> display;
    // The display's answer on trust, once it has given one.
    std::mutex trustMutex;
    std::optional<bool> trust;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    std::thread::id threadID;
    std::atomic<bool> connected = false;
    // Whether libatspi was set up on the thread: without it no AT-SPI call may be made.
    bool initialized = false;
    std::atomic<std::int64_t> defaultTimeout =
        std::chrono::nanoseconds(std::chrono::seconds(6)).count();
    std::atomic<std::uint64_t> nextObserver = 1;

    // The thread's own, below.
    AtspiEventListener* listener = nullptr;
    std::map<std::uint64_t, ObserverEntry> observers;
    std::vector<Registration> registrations;
    AtspiAccessible* lastFocused = nullptr;
    // Our own process, whose toolkit answers for its windows on the main thread: the thread
    // that may be waiting for us.
    const std::int32_t ownProcess = static_cast<std::int32_t>(getpid());
    std::map<std::string, std::int32_t> processIDs;  // by bus name

    Core(std::shared_ptr<time::Clock> theClock, std::optional<std::string> theDisplay)
        : clock(std::move(theClock)), display(std::move(theDisplay)) {}

    void start() {
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        std::binary_semaphore ready{0};
        thread = std::thread([this, &ready] {
            g_main_context_push_thread_default(context);
            threadID = std::this_thread::get_id();
            const bool reachable = accessibilityBusReachable();
            const int status = reachable ? atspi_init() : -1;
            // 2: libatspi found no accessibility bus and counts itself set up all the same; it
            // is told otherwise, so that a later service looks for the bus again.
            if (status == 2) {
                atspi_exit();
            }
            // libatspi makes one connection to the accessibility bus for the whole process
            // (1: made already, for an earlier service). Handed our context without a bus that
            // answers, it would abort the process inside libdbus.
            initialized = (status == 0 || status == 1) && atspi_get_a11y_bus() != nullptr;
            if (initialized) {
                giveLibraryContext(context);
                AtspiAccessible* desktop = atspi_get_desktop(0);
                ErrorSlot error;
                connected = desktop != nullptr &&
                            atspi_accessible_get_child_count(desktop, &error) >= 0 &&
                            !error.failed();
                if (desktop != nullptr) {
                    g_object_unref(desktop);
                }
            }
            ready.release();
            g_main_loop_run(loop);
            if (listener != nullptr) {
                atspi_event_listener_deregister(listener, "object:", nullptr);
                atspi_event_listener_deregister(listener, "window:deactivate", nullptr);
                g_object_unref(listener);
            }
            if (lastFocused != nullptr) {
                g_object_unref(lastFocused);
            }
            g_main_context_pop_thread_default(context);
        });
        ready.acquire();
    }

    void stop() {
        post([this] { g_main_loop_quit(loop); });
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void post(std::function<void()> job) {
        g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, runJob,
                                   new std::function<void()>(std::move(job)), deleteJob);
    }

    std::chrono::nanoseconds timeoutFor(const Element& element) const {
        const std::chrono::nanoseconds own = element.handle().messagingTimeout();
        return own.count() > 0 ? own : std::chrono::nanoseconds(defaultTimeout.load());
    }

    // Runs `work` on the thread and waits for its answer within `timeout`; no answer in time
    // is none. The thread's own calls give up at the same moment.
    template <typename Result>
    std::optional<Result> call(std::chrono::nanoseconds timeout,
                               std::function<std::optional<Result>()> work) {
        // Without the accessibility bus no element answers, and libatspi must not be called.
        if (!connected) {
            return std::nullopt;
        }
        if (std::this_thread::get_id() == threadID) {
            return work();
        }
        struct Reply {
            std::mutex mutex;
            std::optional<Result> value;
            std::stop_source answered;
        };
        auto reply = std::make_shared<Reply>();
        const auto deadline = clock->now() + timeout;
        const int milliseconds = static_cast<int>(std::max<std::int64_t>(
            1, std::chrono::ceil<std::chrono::milliseconds>(timeout).count()));
        post([reply, milliseconds, work = std::move(work)] {
            if (reply->answered.stop_requested()) {
                return;
            }
            atspi_set_timeout(milliseconds, milliseconds);
            std::optional<Result> value = work();
            {
                const std::lock_guard lock(reply->mutex);
                reply->value = std::move(value);
            }
            reply->answered.request_stop();
        });
        clock->waitUntil(deadline, reply->answered.get_token());
        const std::lock_guard lock(reply->mutex);
        // A reply that comes later is dropped, and work not started yet is skipped.
        reply->answered.request_stop();
        return std::move(reply->value);
    }

    // On the thread: a reference to `accessible`, which the element holds from now on.
    Element wrap(AtspiAccessible* accessible) {
        g_object_ref(accessible);
        return Element(std::make_shared<AtspiHandle>(
            identityOf(accessible), processIDOf(accessible), accessible, weak_from_this()));
    }

    std::int32_t processIDOf(AtspiAccessible* accessible) {
        AtspiObject* object = ATSPI_OBJECT(accessible);
        if (object->app == nullptr || object->app->bus_name == nullptr) {
            return 0;
        }
        const std::string bus = object->app->bus_name;
        if (const auto found = processIDs.find(bus); found != processIDs.end()) {
            return found->second;
        }
        ErrorSlot error;
        const guint processID = atspi_accessible_get_process_id(accessible, &error);
        if (error.failed()) {
            return 0;
        }
        processIDs[bus] = static_cast<std::int32_t>(processID);
        return static_cast<std::int32_t>(processID);
    }

    // Asks `find` of each application on the desktop in turn, until one gives an element.
    template <typename Find>
    std::optional<Element> findInApplications(Find find) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (desktop == nullptr) {
            return std::nullopt;
        }
        std::optional<Element> found;
        ErrorSlot error;
        const gint count = atspi_accessible_get_child_count(desktop, &error);
        for (gint index = 0; index < count && !found; ++index) {
            AtspiAccessible* application =
                atspi_accessible_get_child_at_index(desktop, index, &error);
            if (application == nullptr) {
                continue;
            }
            found = find(application);
            g_object_unref(application);
        }
        g_object_unref(desktop);
        return found;
    }

    std::optional<Element> applicationOf(std::int32_t processID) {
        return findInApplications([&](AtspiAccessible* application) -> std::optional<Element> {
            if (processIDOf(application) != processID) {
                return std::nullopt;
            }
            return wrap(application);
        });
    }

    // The window of the application that is active, else its first.
    AtspiAccessible* activeWindow(AtspiAccessible* application, bool requireActive) {
        ErrorSlot error;
        const gint count = atspi_accessible_get_child_count(application, &error);
        AtspiAccessible* first = nullptr;
        for (gint index = 0; index < count; ++index) {
            AtspiAccessible* window =
                atspi_accessible_get_child_at_index(application, index, &error);
            if (window == nullptr) {
                continue;
            }
            if (hasState(window, ATSPI_STATE_ACTIVE)) {
                if (first != nullptr) {
                    g_object_unref(first);
                }
                return window;
            }
            if (first == nullptr) {
                first = window;
            } else {
                g_object_unref(window);
            }
        }
        if (requireActive && first != nullptr) {
            g_object_unref(first);
            return nullptr;
        }
        return first;
    }

    // The focused element under `root`, searched depth first; a new reference or null.
    AtspiAccessible* focusedUnder(AtspiAccessible* root, int& budget) {
        if (budget-- <= 0) {
            return nullptr;
        }
        ErrorSlot error;
        const gint count = atspi_accessible_get_child_count(root, &error);
        for (gint index = 0; index < count && budget > 0; ++index) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(root, index, &error);
            if (child == nullptr) {
                continue;
            }
            if (hasState(child, ATSPI_STATE_FOCUSED)) {
                return child;
            }
            AtspiAccessible* found = hasState(child, ATSPI_STATE_MANAGES_DESCENDANTS)
                                         ? nullptr
                                         : focusedUnder(child, budget);
            g_object_unref(child);
            if (found != nullptr) {
                return found;
            }
        }
        return nullptr;
    }

    // The focused element of an application: the one focus events last named when it still
    // has focus, else a search of its active window.
    std::optional<Element> focusedIn(AtspiAccessible* application) {
        if (lastFocused != nullptr &&
            applicationIdentityOf(lastFocused) == applicationIdentityOf(application) &&
            hasState(lastFocused, ATSPI_STATE_FOCUSED)) {
            return wrap(lastFocused);
        }
        AtspiAccessible* window = activeWindow(application, false);
        if (window == nullptr) {
            return std::nullopt;
        }
        int budget = kFocusSearchLimit;
        AtspiAccessible* focused = focusedUnder(window, budget);
        g_object_unref(window);
        if (focused == nullptr) {
            return std::nullopt;
        }
        Element element = wrap(focused);
        g_object_unref(focused);
        return element;
    }

    // The focused element of the other applications of the session. Our own are left out: a
    // question to them waits for our main thread, which is usually the one waiting for this
    // answer, so it could only time out, and the whole search with it.
    std::optional<Element> focusedInSession() {
        if (lastFocused != nullptr && processIDOf(lastFocused) != ownProcess &&
            hasState(lastFocused, ATSPI_STATE_FOCUSED)) {
            return wrap(lastFocused);
        }
        return findInApplications([&](AtspiAccessible* application) -> std::optional<Element> {
            if (processIDOf(application) == ownProcess) {
                return std::nullopt;
            }
            AtspiAccessible* window = activeWindow(application, true);
            if (window == nullptr) {
                return std::nullopt;
            }
            g_object_unref(window);
            return focusedIn(application);
        });
    }

    std::optional<AttributeValue> attribute(AtspiAccessible* accessible, std::string_view name) {
        if (name == kAttributeRole) {
            bool known = false;
            const char* role = roleName(accessible, known);
            if (!known) {
                return std::nullopt;
            }
            return AttributeValue(text::utf16(role));
        }
        if (name == kAttributeSubrole) {
            if (isPassword(accessible)) {
                return AttributeValue(text::utf16(kSubroleSecureTextField));
            }
            return std::nullopt;
        }
        if (name == kAttributeFocused) {
            AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
            if (states == nullptr || atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT)) {
                if (states != nullptr) {
                    g_object_unref(states);
                }
                return std::nullopt;
            }
            const bool focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
            g_object_unref(states);
            return AttributeValue(focused);
        }
        if (name == kAttributeFocusedUIElement) {
            if (auto focused = focusedIn(accessible)) {
                return AttributeValue(std::move(*focused));
            }
            return std::nullopt;
        }
        if (name == kAttributeFocusedWindow) {
            AtspiAccessible* window = activeWindow(accessible, false);
            if (window == nullptr) {
                return std::nullopt;
            }
            Element element = wrap(window);
            g_object_unref(window);
            return AttributeValue(std::move(element));
        }
        if (name == kAttributeEditableAncestor) {
            return editableAncestor(accessible);
        }
        if (name == kAttributePlaceholderValue) {
            ErrorSlot error;
            GHashTable* attributes = atspi_accessible_get_attributes(accessible, &error);
            if (attributes == nullptr) {
                return std::nullopt;
            }
            std::optional<AttributeValue> placeholder;
            if (const auto* found = static_cast<const gchar*>(
                    g_hash_table_lookup(attributes, "placeholder-text"))) {
                placeholder = AttributeValue(text::utf16(found));
            }
            g_hash_table_unref(attributes);
            return placeholder;
        }
        if (name == kAttributeValue || name == kAttributeNumberOfCharacters ||
            name == kAttributeSelectedTextRange) {
            return textAttribute(accessible, name);
        }
        return std::nullopt;
    }

    std::optional<AttributeValue> textAttribute(AtspiAccessible* accessible,
                                                std::string_view name) {
        // A password keeps its text to itself.
        if (isPassword(accessible)) {
            return std::nullopt;
        }
        AtspiText* textInterface = atspi_accessible_get_text_iface(accessible);
        if (textInterface == nullptr) {
            return std::nullopt;
        }
        std::optional<AttributeValue> result;
        ErrorSlot error;
        if (name == kAttributeNumberOfCharacters) {
            const gint scalars = atspi_text_get_character_count(textInterface, &error);
            if (!error.failed()) {
                // Scalars never outnumber UTF-16 units: past the limit the count says enough;
                // below it the units are counted from the text.
                if (scalars > 20000) {
                    result = AttributeValue(static_cast<std::int64_t>(scalars));
                } else if (auto whole = wholeText(textInterface)) {
                    result = AttributeValue(static_cast<std::int64_t>(whole->size()));
                }
            }
        } else if (auto whole = wholeText(textInterface)) {
            if (name == kAttributeValue) {
                result = AttributeValue(std::move(*whole));
            } else {
                long start = 0;
                long end = 0;
                const gint selections = atspi_text_get_n_selections(textInterface, &error);
                if (!error.failed() && selections > 0) {
                    AtspiRange* range = atspi_text_get_selection(textInterface, 0, &error);
                    if (range != nullptr) {
                        start = std::min(range->start_offset, range->end_offset);
                        end = std::max(range->start_offset, range->end_offset);
                        g_free(range);
                    }
                } else {
                    start = end = atspi_text_get_caret_offset(textInterface, &error);
                }
                if (!error.failed()) {
                    // Some toolkits (Qt among them) count their offsets in UTF-16 units
                    // rather than characters; their character count gives them away.
                    const gint count = atspi_text_get_character_count(textInterface, &error);
                    const bool countsUnits = !error.failed() &&
                                             static_cast<std::size_t>(count) == whole->size() &&
                                             scalarCount(*whole) != whole->size();
                    const auto toUnits = [&](long offset) {
                        return countsUnits
                                   ? std::clamp<std::int64_t>(
                                         offset, 0, static_cast<std::int64_t>(whole->size()))
                                   : unitOffset(*whole, offset);
                    };
                    const std::int64_t location = toUnits(start);
                    result = AttributeValue(TextRange{location, toUnits(end) - location});
                }
            }
        }
        g_object_unref(textInterface);
        return result;
    }

    std::optional<AttributeValue> editableAncestor(AtspiAccessible* accessible) {
        ErrorSlot error;
        AtspiAccessible* current = atspi_accessible_get_parent(accessible, &error);
        for (int depth = 0; current != nullptr && depth < 64; ++depth) {
            bool known = false;
            if (isTextRole(roleName(current, known)) && hasState(current, ATSPI_STATE_EDITABLE)) {
                Element element = wrap(current);
                g_object_unref(current);
                return AttributeValue(std::move(element));
            }
            AtspiAccessible* parent = atspi_accessible_get_parent(current, &error);
            g_object_unref(current);
            current = parent;
        }
        if (current != nullptr) {
            g_object_unref(current);
        }
        return std::nullopt;
    }

    void ensureListener() {
        if (listener != nullptr) {
            return;
        }
        listener = atspi_event_listener_new(
            [](AtspiEvent* event, void* data) {
                static_cast<Core*>(data)->handleEvent(event);
                g_boxed_free(ATSPI_TYPE_EVENT, event);
            },
            this, nullptr);
        for (const char* type :
             {"object:text-changed", "object:state-changed:focused", "object:state-changed:defunct",
              "object:children-changed:remove", "window:deactivate"}) {
            atspi_event_listener_register(listener, type, nullptr);
        }
    }

    void dispatch(const std::string& identity, const char* notification) {
        if (identity.empty()) {
            return;
        }
        for (const Registration& registration : registrations) {
            if (registration.identity != identity || registration.notification != notification) {
                continue;
            }
            const auto found = observers.find(registration.observer);
            if (found == observers.end()) {
                continue;
            }
            const ObserverEntry& entry = found->second;
            entry.deliver([callback = entry.callback, alive = entry.alive,
                           element = registration.element, notification] {
                if (alive->load()) {
                    callback(element, notification);
                }
            });
        }
    }

    void handleEvent(AtspiEvent* event) {
        if (event == nullptr || event->type == nullptr || event->source == nullptr) {
            return;
        }
        const std::string_view type = event->type;
        if (type.starts_with("object:text-changed")) {
            dispatch(identityOf(event->source), kNotificationValueChanged);
        } else if (type.starts_with("object:state-changed:defunct")) {
            if (event->detail1 != 0) {
                dispatch(identityOf(event->source), kNotificationUIElementDestroyed);
            }
        } else if (type.starts_with("object:children-changed:remove")) {
            if (G_VALUE_HOLDS_OBJECT(&event->any_data)) {
                auto* child = static_cast<AtspiAccessible*>(g_value_get_object(&event->any_data));
                if (child != nullptr && ATSPI_IS_ACCESSIBLE(child)) {
                    dispatch(identityOf(child), kNotificationUIElementDestroyed);
                }
            }
        } else if (type.starts_with("object:state-changed:focused")) {
            if (event->detail1 != 0) {
                if (lastFocused != nullptr) {
                    g_object_unref(lastFocused);
                }
                lastFocused = static_cast<AtspiAccessible*>(g_object_ref(event->source));
                dispatch(applicationIdentityOf(event->source),
                         kNotificationFocusedUIElementChanged);
            }
        } else if (type.starts_with("window:deactivate")) {
            dispatch(applicationIdentityOf(event->source), kNotificationApplicationDeactivated);
        }
    }
};

AtspiHandle::~AtspiHandle() {
    if (accessible_ == nullptr) {
        return;
    }
    if (const auto core = core_.lock()) {
        core->post([accessible = accessible_] { g_object_unref(accessible); });
    }
}

namespace {

class AtspiObserver final : public Observer {
  public:
    AtspiObserver(std::shared_ptr<AtspiAccessibility::Core> core, std::uint64_t id,
                  std::shared_ptr<std::atomic<bool>> alive)
        : core_(std::move(core)), id_(id), alive_(std::move(alive)) {}

    ~AtspiObserver() override {
        alive_->store(false);
        core_->post([core = core_, id = id_] {
            core->observers.erase(id);
            std::erase_if(core->registrations,
                          [id](const auto& registration) { return registration.observer == id; });
        });
    }

    bool add(const Element& element, std::string_view notification) override {
        const auto* handle = dynamic_cast<const AtspiHandle*>(&element.handle());
        if (handle == nullptr || handle->accessible() == nullptr) {
            return false;
        }
        return core_
            ->call<bool>(
                core_->timeoutFor(element),
                [core = core_.get(), id = id_, element,
                 notification = std::string(notification)]() -> std::optional<bool> {
                    const auto* atspi = static_cast<const AtspiHandle*>(&element.handle());
                    if (hasState(atspi->accessible(), ATSPI_STATE_DEFUNCT)) {
                        return false;
                    }
                    core->registrations.push_back({id, element.identity(), notification, element});
                    return true;
                })
            .value_or(false);
    }

    void remove(const Element& element, std::string_view notification) override {
        core_->post([core = core_, id = id_, identity = element.identity(),
                     notification = std::string(notification)] {
            std::erase_if(core->registrations, [&](const auto& registration) {
                return registration.observer == id && registration.identity == identity &&
                       registration.notification == notification;
            });
        });
    }

  private:
    std::shared_ptr<AtspiAccessibility::Core> core_;
    std::uint64_t id_;
    std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace

AtspiAccessibility::AtspiAccessibility(std::optional<std::string> display,
                                       std::shared_ptr<time::Clock> clock)
    : core_(std::make_shared<Core>(std::move(clock), std::move(display))),
      systemWide_(
          std::make_shared<AtspiHandle>(kSystemWideIdentity, 0, nullptr, std::weak_ptr<Core>())) {
    core_->start();
}

AtspiAccessibility::~AtspiAccessibility() {
    core_->stop();
}

bool AtspiAccessibility::isConnected() const {
    return core_->connected;
}

bool AtspiAccessibility::isProcessTrusted() {
    if (!core_->display) {
        return false;
    }
    // The extensions of a running X server never change, so its first answer stands for the
    // life of the process: a refresh every few seconds opens no connection. A display that
    // cannot be reached gives no answer, and is asked again next time.
    const std::lock_guard lock(core_->trustMutex);
    if (core_->trust) {
        return *core_->trust;
    }
    Display* display = XOpenDisplay(core_->display->c_str());
    if (display == nullptr) {
        return false;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    bool trusted = XQueryExtension(display, "XInputExtension", &opcode, &event, &error);
    if (trusted) {
        int major = 2;
        int minor = 0;
        trusted = XIQueryVersion(display, &major, &minor) == Success && major >= 2;
    }
    if (trusted) {
        int major = 0;
        int minor = 0;
        trusted = XTestQueryExtension(display, &event, &error, &major, &minor);
    }
    XCloseDisplay(display);
    core_->trust = trusted;
    return trusted;
}

bool AtspiAccessibility::isSecureEventInputEnabled() {
    return core_
        ->call<bool>(
            std::chrono::nanoseconds(core_->defaultTimeout.load()),
            [core = core_.get()]() -> std::optional<bool> {
                const std::optional<Element> focused = core->focusedInSession();
                if (!focused) {
                    return false;
                }
                return isPassword(static_cast<const AtspiHandle&>(focused->handle()).accessible());
            })
        .value_or(false);
}

Element AtspiAccessibility::systemWideElement() {
    return systemWide_;
}

Element AtspiAccessibility::applicationElement(std::int32_t processID) {
    std::optional<Element> found = core_->call<Element>(
        std::chrono::nanoseconds(core_->defaultTimeout.load()),
        [core = core_.get(), processID] { return core->applicationOf(processID); });
    if (found) {
        return std::move(*found);
    }
    // No application answers for the process: every call on this reference fails.
    return Element(std::make_shared<AtspiHandle>(
        "atspi:no-application:" + std::to_string(processID), processID, nullptr, core_));
}

void AtspiAccessibility::setMessagingTimeout(const Element& element,
                                             std::chrono::nanoseconds timeout) {
    if (element.identity() == kSystemWideIdentity) {
        core_->defaultTimeout = timeout.count();
    }
    element.handle().setMessagingTimeout(timeout);
}

std::optional<AttributeValue> AtspiAccessibility::attributeValue(const Element& element,
                                                                 std::string_view attribute) {
    const std::chrono::nanoseconds timeout = core_->timeoutFor(element);
    if (element.identity() == kSystemWideIdentity) {
        if (attribute != kAttributeFocusedUIElement) {
            return std::nullopt;
        }
        return core_->call<AttributeValue>(timeout,
                                           [core = core_.get()]() -> std::optional<AttributeValue> {
                                               if (auto focused = core->focusedInSession()) {
                                                   return AttributeValue(std::move(*focused));
                                               }
                                               return std::nullopt;
                                           });
    }
    const auto* handle = dynamic_cast<const AtspiHandle*>(&element.handle());
    if (handle == nullptr || handle->accessible() == nullptr) {
        return std::nullopt;
    }
    return core_->call<AttributeValue>(
        timeout, [core = core_.get(), element, name = std::string(attribute)] {
            return core->attribute(static_cast<const AtspiHandle&>(element.handle()).accessible(),
                                   name);
        });
}

std::unique_ptr<Observer> AtspiAccessibility::createObserver(std::int32_t processID,
                                                             ObserverCallback callback,
                                                             Deliver deliver) {
    if (!core_->connected) {
        return nullptr;
    }
    const std::uint64_t id = core_->nextObserver++;
    auto alive = std::make_shared<std::atomic<bool>>(true);
    const bool made =
        core_
            ->call<bool>(std::chrono::nanoseconds(core_->defaultTimeout.load()),
                         [core = core_.get(), id, processID, callback = std::move(callback),
                          deliver = std::move(deliver), alive]() -> std::optional<bool> {
                             core->ensureListener();
                             core->observers[id] = {processID, callback, deliver, alive};
                             return true;
                         })
            .value_or(false);
    if (!made) {
        return nullptr;
    }
    return std::make_unique<AtspiObserver>(core_, id, std::move(alive));
}

}  // namespace platform::accessibility

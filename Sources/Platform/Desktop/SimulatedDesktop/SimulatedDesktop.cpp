/*
 * Simulates a desktop session in memory: applications with a window, a button and text fields,
 * reached through accessibility, workspace and window-focus interfaces. The nested classes work on
 * the desktop's own tables under its one lock. A change, made by a direct call or by a key from an
 * attached keyboard, edits the tables under the lock, collects the notifications it causes as
 * pending deliveries, and runs them once the lock is released. Elements handed out carry an object
 * id that is looked up again at each query, so an element whose object is gone stops answering.
 */
#include "Platform/Desktop/SimulatedDesktop/SimulatedDesktop.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "Platform/Text/UTF16.h"

namespace platform::desktop {

using accessibility::AttributeValue;
using accessibility::Element;
using accessibility::ElementHandle;
using accessibility::TextRange;

namespace {

// Cannot equal an identity built by identityOf(), where a process number stands in the place of
// these words.
constexpr const char* kSystemWideIdentity = "simulated:system-wide";

// The handle of a simulated element remembers which object it names.
class SimulatedHandle final : public ElementHandle {
  public:
    SimulatedHandle(std::string identity, std::int32_t processID, std::int64_t objectID)
        : ElementHandle(std::move(identity), processID), objectID_(objectID) {}
    std::int64_t objectID() const { return objectID_; }

  private:
    std::int64_t objectID_;
};

// Plain and secure fields share one role; a password field is told apart by the subrole that
// attributeLocked() gives. The return after the switch covers a value outside the enumeration.
const char* roleOf(FieldKind kind) {
    switch (kind) {
        case FieldKind::plain:
        case FieldKind::secure:
            return accessibility::kRoleTextField;
        case FieldKind::multiLine:
            return accessibility::kRoleTextArea;
        case FieldKind::comboBox:
            return accessibility::kRoleComboBox;
    }
    return accessibility::kRoleUnknown;
}

// Fits a range into a text of the given length. The location goes first because the room left for
// the length depends on it: with length 8, {5, 10} becomes {5, 3} and {12, 4} becomes {8, 0}. The
// other order could give the second clamp an upper bound below zero.
TextRange clamped(TextRange range, std::size_t length) {
    const auto size = static_cast<std::int64_t>(length);
    range.location = std::clamp<std::int64_t>(range.location, 0, size);
    range.length = std::clamp<std::int64_t>(range.length, 0, size - range.location);
    return range;
}

}  // namespace

// An observer's registrations are rows in the desktop's table that hold a plain pointer to it. The
// destructor therefore has to take them out, and the desktop must outlive its observers.
class SimulatedDesktop::SimulatedObserver final : public accessibility::Observer {
  public:
    SimulatedObserver(SimulatedDesktop& desktop, std::int32_t processID,
                      accessibility::ObserverCallback callback, accessibility::Deliver deliver)
        : desktop_(desktop),
          processID_(processID),
          callback_(std::move(callback)),
          deliver_(std::move(deliver)) {}

    ~SimulatedObserver() override {
        // The flag drops first, so work already handed to the deliver function finds it false when
        // it starts later and skips the callback. Erasing the rows under the lock then keeps
        // notify() from reaching this observer again.
        alive_->store(false);
        const std::lock_guard lock(desktop_.mutex_);
        std::erase_if(desktop_.registrations_,
                      [this](const Registration& entry) { return entry.observer == this; });
    }

    // Refuses an element that is gone, belongs to another process than the observer's, or whose
    // application would not answer within the element's timeout.
    bool add(const Element& element, std::string_view notification) override {
        const std::lock_guard lock(desktop_.mutex_);
        const std::optional<ObjectRef> object = desktop_.resolve(element);
        if (!object || object->processID != processID_ ||
            !desktop_.answersInTime(processID_, element)) {
            return false;
        }
        // These four are accepted on any element of the process, but notify() is called with value
        // changes and destruction for a field's own object, and with focus changes and
        // deactivation for the application's object.
        const bool known = notification == accessibility::kNotificationValueChanged ||
                           notification == accessibility::kNotificationUIElementDestroyed ||
                           notification == accessibility::kNotificationFocusedUIElementChanged ||
                           notification == accessibility::kNotificationApplicationDeactivated;
        if (!known) {
            return false;
        }
        // The setting is looked at here, when registering; a registration made before it was
        // turned off goes on receiving. An inner element also refers to its field, so it is
        // refused in the same way.
        if (notification == accessibility::kNotificationValueChanged && object->field &&
            !desktop_.fieldLocked(*object->field).valueChangesObservable) {
            return false;
        }
        // Registering twice succeeds but leaves a single row, so a change is delivered once and
        // one remove() undoes it.
        for (const Registration& entry : desktop_.registrations_) {
            if (entry.observer == this && entry.identity == element.identity() &&
                entry.notification == notification) {
                return true;
            }
        }
        desktop_.registrations_.push_back({this, element.identity(), std::string(notification)});
        return true;
    }

    // Matches by identity without resolving the element, so a registration can be taken back even
    // when its object no longer exists. Removing an unknown one does nothing.
    void remove(const Element& element, std::string_view notification) override {
        const std::lock_guard lock(desktop_.mutex_);
        std::erase_if(desktop_.registrations_, [&](const Registration& entry) {
            return entry.observer == this && entry.identity == element.identity() &&
                   entry.notification == notification;
        });
    }

    // With the desktop's lock held: the delivery of one notification, to run once it is
    // released.
    std::function<void()> delivery(Element element, std::string notification) const {
        // The closure owns copies of all it uses and never refers to the observer, which may be
        // destroyed between the release of the lock and the moment this runs.
        return [deliver = deliver_, callback = callback_, alive = alive_,
                element = std::move(element), notification = std::move(notification)] {
            deliver([callback, alive, element, notification] {
                // Tested when the work runs rather than when it is handed over, because the
                // deliver function may put it off.
                if (alive->load()) {
                    callback(element, notification);
                }
            });
        };
    }

  private:
    SimulatedDesktop& desktop_;
    const std::int32_t processID_;
    const accessibility::ObserverCallback callback_;
    const accessibility::Deliver deliver_;
    // Shared with the deliveries, so the flag can still be read after the observer itself is gone.
    const std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

class SimulatedDesktop::SimulatedAccessibility final : public accessibility::Accessibility {
  public:
    explicit SimulatedAccessibility(SimulatedDesktop& desktop)
        : desktop_(desktop),
          systemWide_(std::make_shared<SimulatedHandle>(kSystemWideIdentity, 0, 0)) {}

    bool isProcessTrusted() override {
        const std::lock_guard lock(desktop_.mutex_);
        return desktop_.trusted_;
    }

    // Only counts the prompt and answers the present state; trust changes through setTrusted().
    bool requestTrust() override {
        const std::lock_guard lock(desktop_.mutex_);
        ++desktop_.trustPrompts_;
        return desktop_.trusted_;
    }

    bool isSecureEventInputEnabled() override {
        const std::lock_guard lock(desktop_.mutex_);
        return desktop_.secureInputLocked();
    }

    Element systemWideElement() override { return systemWide_; }

    // Needs neither trust nor a running application. For one that has quit, the element is still
    // built, but its object has left the table, so queries on it fail.
    Element applicationElement(std::int32_t processID) override {
        const std::lock_guard lock(desktop_.mutex_);
        const auto found = desktop_.applications_.find(processID);
        if (found == desktop_.applications_.end()) {
            // A reference to nothing: every call on it fails.
            return Element(std::make_shared<SimulatedHandle>(
                "simulated:no-application:" + std::to_string(processID), processID, -1));
        }
        return desktop_.elementFor(processID, found->second.objectID);
    }

    void setMessagingTimeout(const Element& element, std::chrono::nanoseconds timeout) override {
        // A timeout set on the system-wide element also becomes the default that answersInTime()
        // uses for handles whose own timeout is zero.
        if (element.identity() == kSystemWideIdentity) {
            const std::lock_guard lock(desktop_.mutex_);
            desktop_.defaultTimeout_ = timeout;
        }
        element.handle().setMessagingTimeout(timeout);
    }

    std::optional<AttributeValue> attributeValue(const Element& element,
                                                 std::string_view attribute) override {
        const std::lock_guard lock(desktop_.mutex_);
        // Trust is checked before the lookup, so a refused query does not add to a field's count
        // of value reads.
        if (!desktop_.trusted_) {
            return std::nullopt;
        }
        return desktop_.attributeLocked(element, attribute);
    }

    std::unique_ptr<accessibility::Observer> createObserver(
        std::int32_t processID, accessibility::ObserverCallback callback,
        accessibility::Deliver deliver) override {
        {
            const std::lock_guard lock(desktop_.mutex_);
            const auto found = desktop_.applications_.find(processID);
            // A slow application does not prevent the creation of an observer; its response time
            // is tested later, by add().
            if (!desktop_.trusted_ || found == desktop_.applications_.end() ||
                !found->second.running || found->second.observersFail) {
                return nullptr;
            }
        }
        return std::make_unique<SimulatedObserver>(desktop_, processID, std::move(callback),
                                                   std::move(deliver));
    }

  private:
    SimulatedDesktop& desktop_;
    Element systemWide_;
};

class SimulatedDesktop::SimulatedWorkspace final : public workspace::Workspace {
  public:
    explicit SimulatedWorkspace(SimulatedDesktop& desktop) : desktop_(desktop) {}

    std::optional<workspace::RunningApplication> frontmostApplication() override {
        const std::lock_guard lock(desktop_.mutex_);
        if (!desktop_.front_) {
            return std::nullopt;
        }
        // The lookup cannot miss: front_ is set to ids found in the table, and quit() marks an
        // application as not running instead of erasing its entry.
        const Application& application = desktop_.applications_.at(*desktop_.front_);
        return workspace::RunningApplication{*desktop_.front_, application.identifier,
                                             application.name};
    }

  private:
    SimulatedDesktop& desktop_;
};

class SimulatedDesktop::SimulatedWindowFocus final : public workspace::WindowFocus {
  public:
    explicit SimulatedWindowFocus(SimulatedDesktop& desktop) : desktop_(desktop) {}

    std::optional<workspace::SessionWindow> focusedWindow() override {
        const std::lock_guard lock(desktop_.mutex_);
        return desktop_.focusedWindowLocked();
    }

    // Finds the running application that owns the window and brings it to the front. False means
    // that no running application has this window.
    bool activate(const workspace::SessionWindow& window) override {
        std::int32_t processID = 0;
        {
            const std::lock_guard lock(desktop_.mutex_);
            const auto found = std::find_if(
                desktop_.applications_.begin(), desktop_.applications_.end(),
                [&](const auto& entry) {
                    return entry.second.running &&
                           static_cast<std::uint64_t>(entry.second.windowObjectID) == window.id;
                });
            if (found == desktop_.applications_.end()) {
                return false;
            }
            // Answers true without moving the focus, like a window system that accepts the request
            // and does not act on it. A caller learns the outcome from focusedWindow() or its
            // subscription.
            if (found->second.ignoresActivation) {
                return true;
            }
            // Only the id leaves the locked block, because the desktop's activate() takes the lock
            // itself and then runs observers.
            processID = found->first;
        }
        desktop_.activate(processID);
        return true;
    }

    concurrency::Subscription observe(concurrency::MainQueue& queue, Handler handler) override {
        return desktop_.focusObservers_.add(queue, std::move(handler));
    }

  private:
    SimulatedDesktop& desktop_;
};

// The three views keep a reference to this object, so they are valid only while the desktop stays
// at the same address. Their constructors do no more than store it, as the desktop is still being
// built.
SimulatedDesktop::SimulatedDesktop()
    : accessibility_(std::make_unique<SimulatedAccessibility>(*this)),
      workspace_(std::make_unique<SimulatedWorkspace>(*this)),
      windowFocus_(std::make_unique<SimulatedWindowFocus>(*this)) {}

// Without this the keyboard would keep a receiver that calls into a destroyed desktop. The
// keyboard must still exist here, unless it was detached before.
SimulatedDesktop::~SimulatedDesktop() {
    detachKeyboard();
}

// Detaching first keeps at most one receiver, so attaching the same keyboard again does not type
// each key twice.
void SimulatedDesktop::attachKeyboard(events::SimulatedKeyEventSystem& keyboard) {
    detachKeyboard();
    keyboard_ = &keyboard;
    keyboardReceiver_ =
        keyboard.addReceiver([this](const events::KeyEvent& event) { receiveKey(event); });
}

void SimulatedDesktop::detachKeyboard() {
    if (keyboard_ != nullptr) {
        keyboard_->removeReceiver(keyboardReceiver_);
        keyboard_ = nullptr;
    }
}

// Turns a key press into what the front application would do with it: paste, erase or insert text.
// Key releases and other event types are ignored.
void SimulatedDesktop::receiveKey(const events::KeyEvent& event) {
    if (event.type != events::KeyEventType::keyDown || keyboard_ == nullptr) {
        return;
    }
    // The field's id is copied out under the lock, since the editing methods called below each
    // take the lock themselves.
    std::optional<FieldID> focused;
    {
        const std::lock_guard lock(mutex_);
        if (front_) {
            focused = applications_.at(*front_).focusedField;
        }
    }
    if (!focused) {
        return;
    }
    const std::shared_ptr<const events::KeyboardLayout> layout = keyboard_->currentLayout();
    const events::EventFlags modifiers = event.flags & events::eventflags::shortcutModifiers;
    // Shift is left out of the comparison, so Command-V and Command-Shift-V both paste, while
    // Command with a further shortcut modifier does not match and goes on below.
    if ((modifiers & ~events::eventflags::shift) == events::eventflags::command) {
        // The key is translated through the layout's Command layer instead of being compared by
        // key code, so paste follows the letter wherever the layout puts it. With no layout
        // nothing is pasted.
        const auto typed = layout
                               ? layout->translate(event.keyCode, events::layoutmodifiers::command)
                               : std::nullopt;
        if (typed && (*typed == u"v" || *typed == u"V")) {
            pasteIntoFocusedField();
        }
        // Every other Command shortcut ends here and types nothing; Command with the delete key
        // does not erase either.
        return;
    }
    if (event.keyCode == events::keycodes::deleteKey) {
        backspace(*focused);
        return;
    }
    // The delete key was handled before this test, so it works without a layout and with other
    // modifiers held; text needs a layout and no modifier but Shift.
    if ((modifiers & ~events::eventflags::shift) != 0 || !layout) {
        return;
    }
    const bool shifted = (modifiers & events::eventflags::shift) != 0;
    const auto typed = layout->translate(
        event.keyCode, shifted ? events::layoutmodifiers::shift : events::layoutmodifiers::none);
    // A key for which the layout gives no text leaves the field alone.
    if (typed) {
        type(*focused, *typed);
    }
}

accessibility::Accessibility& SimulatedDesktop::accessibility() {
    return *accessibility_;
}

workspace::Workspace& SimulatedDesktop::workspace() {
    return *workspace_;
}

workspace::WindowFocus& SimulatedDesktop::windowFocus() {
    return *windowFocus_;
}

pasteboard::SimulatedPasteboard& SimulatedDesktop::pasteboard() {
    return pasteboard_;
}

// Process 12 and object 7 give "simulated:12:7". Registrations are matched by this string, so
// elements built separately for one object count as the same.
std::string SimulatedDesktop::identityOf(std::int32_t processID, std::int64_t objectID) const {
    return "simulated:" + std::to_string(processID) + ":" + std::to_string(objectID);
}

// Makes a new handle at each call and does not check that the object exists; resolve() does that
// when the element is used.
Element SimulatedDesktop::elementFor(std::int32_t processID, std::int64_t objectID) const {
    return Element(
        std::make_shared<SimulatedHandle>(identityOf(processID, objectID), processID, objectID));
}

// Called with the lock held. A handle of another backend fails the cast, and an object that was
// rebuilt, removed or quit is no longer in the table; both give no answer.
std::optional<SimulatedDesktop::ObjectRef> SimulatedDesktop::resolve(const Element& element) const {
    const auto* handle = dynamic_cast<const SimulatedHandle*>(&element.handle());
    if (handle == nullptr) {
        return std::nullopt;
    }
    const auto found = objects_.find(handle->objectID());
    if (found == objects_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Nothing really waits: the application's set response time is compared with the timeout. A
// response time of 300 ms fails against a timeout of 200 ms and passes against one of 300 ms.
bool SimulatedDesktop::answersInTime(std::int32_t processID, const Element& element) const {
    const auto found = applications_.find(processID);
    if (found == applications_.end() || !found->second.running) {
        return false;
    }
    std::chrono::nanoseconds timeout = element.handle().messagingTimeout();
    if (timeout.count() == 0) {
        timeout = defaultTimeout_;
    }
    return found->second.responseTime <= timeout;
}

// True when switched on by setSecureEventInput(), or when the front application's focused field is
// a password field. A focused password field in an application behind does not count.
bool SimulatedDesktop::secureInputLocked() const {
    if (secureEventInput_) {
        return true;
    }
    if (!front_) {
        return false;
    }
    const Application& application = applications_.at(*front_);
    return application.focusedField &&
           fields_.at(*application.focusedField).kind == FieldKind::secure;
}

// When no field has the focus, the application's button stands as the focused element, so a
// running application always has one. After quit() the button's object is gone and there is none.
std::optional<Element> SimulatedDesktop::focusedElementOf(std::int32_t processID) const {
    const Application& application = applications_.at(processID);
    if (application.focusedField) {
        const Field& field = fields_.at(*application.focusedField);
        // A field can report its inner element as focused; a client then reaches the field through
        // the editable-ancestor attribute.
        return elementFor(processID, field.focusOnInner ? field.innerObjectID : field.objectID);
    }
    if (application.buttonObjectID != 0 && objects_.contains(application.buttonObjectID)) {
        return elementFor(processID, application.buttonObjectID);
    }
    return std::nullopt;
}

// Answers one attribute with the lock held. The system-wide element comes first, then the object's
// kind decides; only a field goes on past the switch. An absent answer stands for every failure
// alike, be it a timeout, a stale element or an unsupported attribute.
std::optional<AttributeValue> SimulatedDesktop::attributeLocked(const Element& element,
                                                                std::string_view attribute) {
    // The system-wide element has no entry among the objects, so it must be handled before
    // resolve(). It answers only for the focused element, and the time allowed is measured against
    // the front application.
    if (element.identity() == kSystemWideIdentity) {
        if (attribute != accessibility::kAttributeFocusedUIElement || !front_ ||
            !answersInTime(*front_, element)) {
            return std::nullopt;
        }
        if (auto focused = focusedElementOf(*front_)) {
            return AttributeValue(std::move(*focused));
        }
        return std::nullopt;
    }
    const std::optional<ObjectRef> object = resolve(element);
    if (!object || !answersInTime(object->processID, element)) {
        return std::nullopt;
    }
    const Application& application = applications_.at(object->processID);
    switch (object->kind) {
        case ObjectRef::Kind::application:
            // Affects queries on the application's own element; the same focused element asked of
            // the system-wide element is still given.
            if (application.failingAttributes.contains(attribute)) {
                return std::nullopt;
            }
            if (attribute == accessibility::kAttributeRole) {
                return AttributeValue(text::utf16(accessibility::kRoleApplication));
            }
            if (attribute == accessibility::kAttributeFocusedUIElement) {
                if (auto focused = focusedElementOf(object->processID)) {
                    return AttributeValue(std::move(*focused));
                }
                return std::nullopt;
            }
            if (attribute == accessibility::kAttributeFocusedWindow) {
                return AttributeValue(elementFor(object->processID, application.windowObjectID));
            }
            return std::nullopt;
        case ObjectRef::Kind::window:
            if (attribute == accessibility::kAttributeRole) {
                return AttributeValue(text::utf16(accessibility::kRoleWindow));
            }
            return std::nullopt;
        case ObjectRef::Kind::button:
            if (attribute == accessibility::kAttributeRole) {
                return AttributeValue(text::utf16(accessibility::kRoleButton));
            }
            return std::nullopt;
        case ObjectRef::Kind::inner: {
            const Field& field = fields_.at(*object->field);
            if (attribute == accessibility::kAttributeRole) {
                return AttributeValue(text::utf16(accessibility::kRoleStaticText));
            }
            if (attribute == accessibility::kAttributeEditableAncestor) {
                return AttributeValue(elementFor(object->processID, field.objectID));
            }
            return std::nullopt;
        }
        case ObjectRef::Kind::field:
            break;
    }
    Field& field = fields_.at(*object->field);
    // Counted before the failure and password tests, so reads that give nothing count too. Reads
    // that time out never get this far.
    if (attribute == accessibility::kAttributeValue) {
        ++field.valueReads;
    }
    if (field.failingAttributes.contains(attribute)) {
        return std::nullopt;
    }
    const bool secure = field.kind == FieldKind::secure;
    // With the setting on, an empty field presents its placeholder as its value, as some
    // applications do. Once there is text, the placeholder no longer shows there.
    const bool showsPlaceholder =
        field.valueShowsPlaceholder && field.text.empty() && !field.placeholder.empty();
    if (attribute == accessibility::kAttributeRole) {
        return AttributeValue(text::utf16(roleOf(field.kind)));
    }
    if (attribute == accessibility::kAttributeSubrole) {
        if (secure) {
            return AttributeValue(text::utf16(accessibility::kSubroleSecureTextField));
        }
        return std::nullopt;
    }
    if (attribute == accessibility::kAttributeValue) {
        // A password field keeps its text to itself.
        if (secure) {
            return std::nullopt;
        }
        return AttributeValue(showsPlaceholder ? field.placeholder : field.text);
    }
    if (attribute == accessibility::kAttributePlaceholderValue) {
        if (field.placeholder.empty()) {
            return std::nullopt;
        }
        return AttributeValue(field.placeholder);
    }
    if (attribute == accessibility::kAttributeNumberOfCharacters) {
        if (secure) {
            return std::nullopt;
        }
        // The count follows whatever the value shows, in UTF-16 units: an empty field showing the
        // placeholder "Search" answers 6, not 0.
        const std::size_t length = showsPlaceholder ? field.placeholder.size() : field.text.size();
        return AttributeValue(static_cast<std::int64_t>(length));
    }
    if (attribute == accessibility::kAttributeSelectedTextRange) {
        return AttributeValue(field.selection);
    }
    if (attribute == accessibility::kAttributeFocused) {
        // True only for the focused field of the front application. The addresses can be compared
        // because both references lead into the same table.
        return AttributeValue(front_ == object->processID && application.focusedField &&
                              &fields_.at(*application.focusedField) == &field);
    }
    return std::nullopt;
}

// Called with the lock held. It collects one delivery for each matching registration and calls
// nobody. The observer pointers are valid here because an observer erases its rows under this same
// lock when destroyed.
void SimulatedDesktop::notify(std::int32_t processID, std::int64_t objectID,
                              const char* notification, std::vector<Pending>& pending) {
    const std::string identity = identityOf(processID, objectID);
    for (const Registration& entry : registrations_) {
        if (entry.identity == identity && entry.notification == notification) {
            pending.push_back(
                {entry.observer->delivery(elementFor(processID, objectID), notification)});
        }
    }
}

void SimulatedDesktop::valueChanged(FieldID field, std::vector<Pending>& pending) {
    const Field& entry = fields_.at(field);
    notify(entry.processID, entry.objectID, accessibility::kNotificationValueChanged, pending);
}

// Must be called without the lock: the deliver function may run the callback at once, and a
// callback that queries the desktop takes the lock again.
void SimulatedDesktop::run(std::vector<Pending>& pending) {
    for (Pending& entry : pending) {
        entry.deliver();
    }
}

// The caller holds the lock. An id that was never given out, or whose field was removed, throws
// instead of being ignored.
SimulatedDesktop::Field& SimulatedDesktop::fieldLocked(FieldID field) {
    const auto found = fields_.find(field);
    if (found == fields_.end()) {
        throw std::invalid_argument("no such simulated field");
    }
    return found->second;
}

const SimulatedDesktop::Field& SimulatedDesktop::fieldLocked(FieldID field) const {
    const auto found = fields_.find(field);
    if (found == fields_.end()) {
        throw std::invalid_argument("no such simulated field");
    }
    return found->second;
}

// Adds a running application with its window and button. It becomes the front one only if there is
// none; otherwise it stays behind until activate().
std::int32_t SimulatedDesktop::launch(std::string identifier, std::string name,
                                      std::optional<std::int32_t> givenProcessID) {
    const std::lock_guard lock(mutex_);
    const std::int32_t processID = givenProcessID.value_or(nextProcessID_);
    // The id of an application that has quit stays taken, because its entry is kept.
    if (applications_.contains(processID)) {
        throw std::invalid_argument("the simulated process id is taken");
    }
    if (!givenProcessID) {
        ++nextProcessID_;
    }
    Application application;
    application.identifier = std::move(identifier);
    application.name = std::move(name);
    // Ids come from one counter shared by all objects of all applications: if it stands at 10, the
    // application gets 10, its window 11 and its button 12. No id is given twice, so an old
    // element cannot come to name a new object.
    application.objectID = nextObjectID_++;
    application.windowObjectID = nextObjectID_++;
    application.buttonObjectID = nextObjectID_++;
    objects_[application.objectID] = {ObjectRef::Kind::application, processID, std::nullopt};
    objects_[application.windowObjectID] = {ObjectRef::Kind::window, processID, std::nullopt};
    objects_[application.buttonObjectID] = {ObjectRef::Kind::button, processID, std::nullopt};
    applications_.emplace(processID, std::move(application));
    if (!front_) {
        front_ = processID;
        focusObservers_.post(focusedWindowLocked());
    }
    return processID;
}

// An unknown process, or the one already in front, changes nothing and notifies nobody.
void SimulatedDesktop::activate(std::int32_t processID) {
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        if (!applications_.contains(processID) || front_ == processID) {
            return;
        }
        const std::optional<std::int32_t> previous = front_;
        front_ = processID;
        // There is no previous application after the front one has quit, and then no deactivation
        // to report.
        if (previous && applications_.at(*previous).running) {
            notify(*previous, applications_.at(*previous).objectID,
                   accessibility::kNotificationApplicationDeactivated, pending);
        }
        // Posted while the lock is held, so the posts follow the order in which the front
        // application changed.
        focusObservers_.post(focusedWindowLocked());
    }
    run(pending);
}

void SimulatedDesktop::setIgnoresActivation(std::int32_t processID, bool ignores) {
    const std::lock_guard lock(mutex_);
    applications_.at(processID).ignoresActivation = ignores;
}

workspace::SessionWindow SimulatedDesktop::windowOf(std::int32_t processID) const {
    const std::lock_guard lock(mutex_);
    return {static_cast<std::uint64_t>(applications_.at(processID).windowObjectID), processID};
}

// Also gives none when the application in front is not running.
std::optional<workspace::SessionWindow> SimulatedDesktop::focusedWindowLocked() const {
    if (!front_) {
        return std::nullopt;
    }
    const Application& application = applications_.at(*front_);
    if (!application.running) {
        return std::nullopt;
    }
    return workspace::SessionWindow{static_cast<std::uint64_t>(application.windowObjectID),
                                    *front_};
}

// Ends an application but keeps its entry and its fields, so a field's text and read count can
// still be asked for afterwards. A second quit does nothing.
void SimulatedDesktop::quit(std::int32_t processID) {
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        const auto found = applications_.find(processID);
        if (found == applications_.end() || !found->second.running) {
            return;
        }
        // One destruction notice is collected for each field of this process. They run after the
        // objects are erased, so an element passed to a callback no longer answers queries.
        for (const auto& [id, field] : fields_) {
            if (field.processID == processID && objects_.contains(field.objectID)) {
                notify(processID, field.objectID, accessibility::kNotificationUIElementDestroyed,
                       pending);
            }
        }
        found->second.running = false;
        found->second.focusedField.reset();
        std::erase_if(objects_,
                      [&](const auto& entry) { return entry.second.processID == processID; });
        // No other application moves to the front by itself: observers are told there is no
        // focused window, and this lasts until the next activate() or launch().
        if (front_ == processID) {
            front_.reset();
            focusObservers_.post(std::nullopt);
        }
    }
    run(pending);
}

// The new field starts empty and without the focus; focus() has to be called before keys reach it.
SimulatedDesktop::FieldID SimulatedDesktop::addField(std::int32_t processID, FieldKind kind,
                                                     std::u16string placeholder) {
    const std::lock_guard lock(mutex_);
    if (!applications_.contains(processID)) {
        throw std::invalid_argument("no such simulated application");
    }
    const FieldID id = nextFieldID_++;
    Field field;
    field.processID = processID;
    field.kind = kind;
    field.objectID = nextObjectID_++;
    // Every field gets an inner object as well, which is handed out only after
    // setFocusOnInnerElement().
    field.innerObjectID = nextObjectID_++;
    field.placeholder = std::move(placeholder);
    objects_[field.objectID] = {ObjectRef::Kind::field, processID, id};
    objects_[field.innerObjectID] = {ObjectRef::Kind::inner, processID, id};
    fields_.emplace(id, std::move(field));
    return id;
}

// Focus is kept for each application, so this does not bring the application to the front.
// Focusing the field that already has the focus sends no notification.
void SimulatedDesktop::focus(FieldID field) {
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        const Field& entry = fieldLocked(field);
        Application& application = applications_.at(entry.processID);
        if (application.focusedField == field) {
            return;
        }
        application.focusedField = field;
        notify(entry.processID, application.objectID,
               accessibility::kNotificationFocusedUIElementChanged, pending);
    }
    run(pending);
}

// Clearing the focused field is enough, since focusedElementOf() then falls back to the button.
// The notification is sent even if the button already had the focus.
void SimulatedDesktop::focusButton(std::int32_t processID) {
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        Application& application = applications_.at(processID);
        application.focusedField.reset();
        notify(processID, application.objectID, accessibility::kNotificationFocusedUIElementChanged,
               pending);
    }
    run(pending);
}

// Gives the field new accessibility objects, as when an application recreates its controls. The
// id, text, selection and settings stay, while elements obtained earlier stop answering.
void SimulatedDesktop::rebuild(FieldID field) {
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        Field& entry = fieldLocked(field);
        // Collected before the registrations are erased below, because notify() finds its
        // receivers among them.
        notify(entry.processID, entry.objectID, accessibility::kNotificationUIElementDestroyed,
               pending);
        objects_.erase(entry.objectID);
        objects_.erase(entry.innerObjectID);
        // Must run before the new ids are assigned, as the identity is built from the old one.
        // Observers of the field have to register again on the new element.
        std::erase_if(registrations_, [&](const Registration& registration) {
            return registration.identity == identityOf(entry.processID, entry.objectID);
        });
        entry.objectID = nextObjectID_++;
        entry.innerObjectID = nextObjectID_++;
        objects_[entry.objectID] = {ObjectRef::Kind::field, entry.processID, field};
        objects_[entry.innerObjectID] = {ObjectRef::Kind::inner, entry.processID, field};
        const Application& application = applications_.at(entry.processID);
        // The same field keeps the focus but under another element, so observers of the
        // application are told to ask for it again.
        if (application.focusedField == field) {
            notify(entry.processID, application.objectID,
                   accessibility::kNotificationFocusedUIElementChanged, pending);
        }
    }
    run(pending);
}

// The destruction notice comes first, while the registrations that receive it still exist.
void SimulatedDesktop::remove(FieldID field) {
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        Field& entry = fieldLocked(field);
        notify(entry.processID, entry.objectID, accessibility::kNotificationUIElementDestroyed,
               pending);
        std::erase_if(registrations_, [&](const Registration& registration) {
            return registration.identity == identityOf(entry.processID, entry.objectID);
        });
        objects_.erase(entry.objectID);
        objects_.erase(entry.innerObjectID);
        Application& application = applications_.at(entry.processID);
        // The focus passes to the application's button, and its observers hear of the change.
        if (application.focusedField == field) {
            application.focusedField.reset();
            notify(entry.processID, application.objectID,
                   accessibility::kNotificationFocusedUIElementChanged, pending);
        }
        // Comes last because entry refers into this table and is used up to here. Later calls with
        // this id throw.
        fields_.erase(field);
    }
    run(pending);
}

// Shared by typing and pasting; the caller holds the lock and reports the change. With "hello" and
// the selection {1, 3}, inserting "a" gives "hao" and puts the cursor at 2.
void SimulatedDesktop::replaceSelection(Field& field, std::u16string_view text) {
    // The transform may change the text's length, so the cursor is placed by what was really
    // inserted. It runs with the desktop's lock held.
    std::u16string inserted =
        field.insertTransform ? field.insertTransform(text) : std::u16string(text);
    // Keeps the range within the text, since replace() throws when the position lies past the end.
    const TextRange selection = clamped(field.selection, field.text.size());
    field.text.replace(static_cast<std::size_t>(selection.location),
                       static_cast<std::size_t>(selection.length), inserted);
    field.selection = {selection.location + static_cast<std::int64_t>(inserted.size()), 0};
}

// Replaces the whole text without the insert transform. The selection stays where it was as far as
// the new text allows: a cursor at 5 moves to 3 in "abc". Setting an equal text still reports a
// change.
void SimulatedDesktop::setText(FieldID field, std::u16string text) {
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        Field& entry = fieldLocked(field);
        entry.text = std::move(text);
        entry.selection = clamped(entry.selection, entry.text.size());
        valueChanged(field, pending);
    }
    run(pending);
}

// Works on any existing field, focused or not. An empty text deletes the selection.
void SimulatedDesktop::type(FieldID field, std::u16string_view text) {
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        replaceSelection(fieldLocked(field), text);
        valueChanged(field, pending);
    }
    run(pending);
}

// Erases the selection if there is one, otherwise the character before the cursor. At the start of
// the text it returns without a notification, as nothing changed.
void SimulatedDesktop::backspace(FieldID field) {
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        Field& entry = fieldLocked(field);
        TextRange range = clamped(entry.selection, entry.text.size());
        if (range.length == 0) {
            if (range.location == 0) {
                return;
            }
            const auto offset = static_cast<std::size_t>(range.location);
            // A character stored as a surrogate pair goes as a whole: with "a" and an emoji, 3
            // units long, and the cursor at 3, the width is 2 and the range {1, 2}, which leaves
            // "a". Erasing one unit would leave half a pair.
            const std::int64_t width = text::splitsSurrogatePair(entry.text, offset - 1) ? 2 : 1;
            range = {range.location - width, width};
        }
        entry.text.erase(static_cast<std::size_t>(range.location),
                         static_cast<std::size_t>(range.length));
        entry.selection = {range.location, 0};
        valueChanged(field, pending);
    }
    run(pending);
}

// Changes the selection without telling observers; they see it at their next query. A range
// outside the text is cut to fit.
void SimulatedDesktop::select(FieldID field, TextRange range) {
    const std::lock_guard lock(mutex_);
    Field& entry = fieldLocked(field);
    entry.selection = clamped(range, entry.text.size());
}

void SimulatedDesktop::setCursor(FieldID field, std::int64_t offset) {
    select(field, {offset, 0});
}

// The lock is released while the clipboard is read, because pasteString() may call the read
// observer, and that code can call back into the desktop.
void SimulatedDesktop::pasteIntoFocusedField() {
    {
        const std::lock_guard lock(mutex_);
        if (!front_) {
            return;
        }
    }
    // The front application takes the clipboard's text on the paste key, with or without a
    // field to put it in.
    const std::optional<std::string> text = pasteboard_.pasteString();
    std::vector<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        // The front application is looked up again, since it may have changed while the lock was
        // released. A clipboard without plain text also ends here.
        if (!text || !front_) {
            return;
        }
        const Application& application = applications_.at(*front_);
        if (!application.focusedField) {
            return;
        }
        // The clipboard holds UTF-8 and fields hold UTF-16, so the text is converted before it
        // goes through the same path as typing.
        replaceSelection(fieldLocked(*application.focusedField), text::utf16(*text));
        valueChanged(*application.focusedField, pending);
    }
    run(pending);
}

std::u16string SimulatedDesktop::text(FieldID field) const {
    const std::lock_guard lock(mutex_);
    return fieldLocked(field).text;
}

TextRange SimulatedDesktop::selection(FieldID field) const {
    const std::lock_guard lock(mutex_);
    return fieldLocked(field).selection;
}

// Applies to typed and pasted text but not to setText(). An empty function brings back plain
// insertion.
void SimulatedDesktop::setInsertTransform(
    FieldID field, std::function<std::u16string(std::u16string_view)> transform) {
    const std::lock_guard lock(mutex_);
    fieldLocked(field).insertTransform = std::move(transform);
}

void SimulatedDesktop::setValueShowsPlaceholder(FieldID field, bool shows) {
    const std::lock_guard lock(mutex_);
    fieldLocked(field).valueShowsPlaceholder = shows;
}

// No notification is sent, so a client sees the other element the next time it asks for the
// focused one.
void SimulatedDesktop::setFocusOnInnerElement(FieldID field, bool inner) {
    const std::lock_guard lock(mutex_);
    fieldLocked(field).focusOnInner = inner;
}

// Trust is tested when an attribute is read or an observer created; observers that exist already
// keep receiving after it is withdrawn.
void SimulatedDesktop::setTrusted(bool trusted) {
    const std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

std::size_t SimulatedDesktop::trustPromptCount() const {
    const std::lock_guard lock(mutex_);
    return trustPrompts_;
}

// Turning this off does not end secure input while the front application has a password field
// focused.
void SimulatedDesktop::setSecureEventInput(bool enabled) {
    const std::lock_guard lock(mutex_);
    secureEventInput_ = enabled;
}

// Compared with the timeout when a query is made, so it applies at once to elements already handed
// out.
void SimulatedDesktop::setResponseTime(std::int32_t processID, std::chrono::nanoseconds time) {
    const std::lock_guard lock(mutex_);
    applications_.at(processID).responseTime = time;
}

// Affects the field's own element, not its inner one. Failing the value does not stop its reads
// from being counted.
void SimulatedDesktop::failAttribute(FieldID field, std::string attribute) {
    const std::lock_guard lock(mutex_);
    fieldLocked(field).failingAttributes.insert(std::move(attribute));
}

void SimulatedDesktop::failApplicationAttribute(std::int32_t processID, std::string attribute) {
    const std::lock_guard lock(mutex_);
    applications_.at(processID).failingAttributes.insert(std::move(attribute));
}

void SimulatedDesktop::setValueChangesObservable(FieldID field, bool observable) {
    const std::lock_guard lock(mutex_);
    fieldLocked(field).valueChangesObservable = observable;
}

// Affects observers created from now on; existing ones go on working.
void SimulatedDesktop::setObserversFail(std::int32_t processID, bool fail) {
    const std::lock_guard lock(mutex_);
    applications_.at(processID).observersFail = fail;
}

std::size_t SimulatedDesktop::valueReadCount(FieldID field) const {
    const std::lock_guard lock(mutex_);
    return fieldLocked(field).valueReads;
}

// Counts rows, not observers: one observer with two notifications on an element counts as two. The
// count falls when an observer is destroyed or its registration removed, and when a watched field
// is rebuilt or removed.
std::size_t SimulatedDesktop::registrationCount() const {
    const std::lock_guard lock(mutex_);
    return registrations_.size();
}

}  // namespace platform::desktop

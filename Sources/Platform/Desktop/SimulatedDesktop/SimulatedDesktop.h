#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Desktop/Accessibility/Accessibility.h"
#include "Platform/Desktop/Events/SimulatedKeyEventSystem.h"
#include "Platform/Desktop/Pasteboard/SimulatedPasteboard.h"
#include "Platform/Desktop/Workspace/QueuedObservers.h"
#include "Platform/Desktop/Workspace/WindowFocus.h"
#include "Platform/Desktop/Workspace/Workspace.h"

namespace platform::desktop {

// The kinds of text field a simulated application shows.
enum class FieldKind {
    plain,      // a one-line text field
    multiLine,  // a text area
    secure,     // a password field
    comboBox,   // an editable combo box
};

// A simulated session: applications with windows and text fields, the front application, the
// pasteboard and the secure-input state, seen through the same interfaces as the real desktop
// (accessibility, workspace, window focus, pasteboard). The front application's window holds
// the keyboard. Tests act as the user and the applications: they
// focus fields, type, select, paste, rebuild or remove fields and quit applications, and
// every change reaches the registered observers as the real applications report it.
//
// Faults are set per application or per field: answers slower than a reference's messaging
// time-out, attributes that cannot be read, value changes that cannot be observed, observers
// that cannot be made.
//
// Safe to use from any thread. Observer callbacks run through the observer's delivery, never
// inside a call of the desktop's.
class SimulatedDesktop {
  public:
    using FieldID = std::int64_t;

    SimulatedDesktop();
    ~SimulatedDesktop();
    SimulatedDesktop(const SimulatedDesktop&) = delete;
    SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

    accessibility::Accessibility& accessibility();
    workspace::Workspace& workspace();
    workspace::WindowFocus& windowFocus();
    pasteboard::SimulatedPasteboard& pasteboard();

    // Applications. A launched application has one window and no field; the first launched
    // becomes the front application. It gets a process id of its own unless given one (this
    // process's, say, to stand for the application's own window).
    std::int32_t launch(std::string identifier, std::string name,
                        std::optional<std::int32_t> processID = std::nullopt);
    // Makes the application the front one; the one it replaces is told it was deactivated.
    void activate(std::int32_t processID);
    // The application's window ignores requests to take the keyboard, as one that a window
    // manager keeps from taking it does.
    void setIgnoresActivation(std::int32_t processID, bool ignores);
    // The window of the application, as the window focus names it.
    workspace::SessionWindow windowOf(std::int32_t processID) const;
    // The process ends: its elements are destroyed and nothing of it answers any more.
    void quit(std::int32_t processID);

    // Fields. A new field has no text, the cursor at 0 and no focus.
    FieldID addField(std::int32_t processID, FieldKind kind, std::u16string placeholder = {});
    // Gives the field keyboard focus within its application.
    void focus(FieldID field);
    // Moves focus within the application to a button: no text element has focus.
    void focusButton(std::int32_t processID);
    // The field's element is destroyed and a new one, with the same text, selection and
    // focus, takes its place (as applications do when they rebuild their views).
    void rebuild(FieldID field);
    // The field is destroyed; focus goes to nothing.
    void remove(FieldID field);

    // Editing, each reported as a value change. Offsets are UTF-16 units.
    void setText(FieldID field, std::u16string text);
    // Replaces the selection with the text and puts the cursor after it.
    void type(FieldID field, std::u16string_view text);
    // Deletes the selection, or the unit before the cursor when nothing is selected.
    void backspace(FieldID field);
    void select(FieldID field, accessibility::TextRange range);
    void setCursor(FieldID field, std::int64_t offset);
    // The paste key: the pasteboard's plain text replaces the selection of the front
    // application's focused field, through the field's insert transform.
    void pasteIntoFocusedField();
    // Takes the applications' key input from the simulated keyboard: every key down that
    // passes the taps reaches the front application's focused field. Command (with no other
    // modifier but Shift) and the key that types "v" in the keyboard's current layout pastes;
    // Delete deletes backwards; another key types what the layout gives it, with Shift when
    // held. The keyboard must outlive the desktop, or be detached first.
    void attachKeyboard(events::SimulatedKeyEventSystem& keyboard);
    void detachKeyboard();

    // Answers what the field holds, for tests.
    std::u16string text(FieldID field) const;
    accessibility::TextRange selection(FieldID field) const;

    // How the application changes text inserted into the field (curly quotes, no-break
    // spaces...); none inserts it unchanged.
    void setInsertTransform(FieldID field,
                            std::function<std::u16string(std::u16string_view)> transform);
    // An empty field whose value reads as its placeholder, as some applications report.
    void setValueShowsPlaceholder(FieldID field, bool shows);
    // Focus sits on an inner element of the field (a text run), whose editable ancestor is
    // the field.
    void setFocusOnInnerElement(FieldID field, bool inner);

    // Faults.
    void setTrusted(bool trusted);
    // How often the process asked the user for trust; the simulated user never answers, so
    // trust changes only with setTrusted().
    std::size_t trustPromptCount() const;
    // Secure input that some application turned on, whatever has focus. Secure input is also
    // on while the front application's focused field is a password field.
    void setSecureEventInput(bool enabled);
    // Every call on this application's elements takes this long; a call whose reference has a
    // shorter messaging time-out fails.
    void setResponseTime(std::int32_t processID, std::chrono::nanoseconds time);
    // Reading this attribute of the field fails.
    void failAttribute(FieldID field, std::string attribute);
    // Reading this attribute of the application element fails.
    void failApplicationAttribute(std::int32_t processID, std::string attribute);
    // Registering the field for value changes fails.
    void setValueChangesObservable(FieldID field, bool observable);
    // No observer can be made for the application.
    void setObserversFail(std::int32_t processID, bool fail);

    // How many observers are registered for anything, for tests that check clean-up.
    std::size_t registrationCount() const;
    // How often the field's value has been read, for tests of throttling.
    std::size_t valueReadCount(FieldID field) const;

  private:
    class SimulatedAccessibility;
    class SimulatedWorkspace;
    class SimulatedWindowFocus;
    class SimulatedObserver;
    friend class SimulatedAccessibility;
    friend class SimulatedWorkspace;
    friend class SimulatedWindowFocus;
    friend class SimulatedObserver;

    struct Field {
        std::int32_t processID = 0;
        FieldKind kind = FieldKind::plain;
        std::int64_t objectID = 0;       // the current element; changes on rebuild
        std::int64_t innerObjectID = 0;  // the inner text element
        std::u16string text;
        std::u16string placeholder;
        accessibility::TextRange selection;
        std::function<std::u16string(std::u16string_view)> insertTransform;
        bool valueShowsPlaceholder = false;
        bool focusOnInner = false;
        bool valueChangesObservable = true;
        std::set<std::string, std::less<>> failingAttributes;
        std::size_t valueReads = 0;
    };
    struct Application {
        std::string identifier;
        std::string name;
        std::int64_t objectID = 0;
        std::int64_t windowObjectID = 0;
        std::int64_t buttonObjectID = 0;
        std::optional<FieldID> focusedField;
        bool running = true;
        bool ignoresActivation = false;
        std::chrono::nanoseconds responseTime{0};
        bool observersFail = false;
        std::set<std::string, std::less<>> failingAttributes;
    };
    // What an element reference names.
    struct ObjectRef {
        enum class Kind { application, window, field, inner, button } kind;
        std::int32_t processID;
        std::optional<FieldID> field;
    };
    struct Registration {
        SimulatedObserver* observer;
        std::string identity;
        std::string notification;
    };
    // A notification to hand out once the lock is released.
    struct Pending {
        std::function<void()> deliver;
    };

    // All below with mutex_ held.
    std::string identityOf(std::int32_t processID, std::int64_t objectID) const;
    accessibility::Element elementFor(std::int32_t processID, std::int64_t objectID) const;
    std::optional<ObjectRef> resolve(const accessibility::Element& element) const;
    std::optional<accessibility::Element> focusedElementOf(std::int32_t processID) const;
    std::optional<accessibility::AttributeValue> attributeLocked(
        const accessibility::Element& element, std::string_view attribute);
    bool answersInTime(std::int32_t processID, const accessibility::Element& element) const;
    bool secureInputLocked() const;
    // The window holding the keyboard: the front application's.
    std::optional<workspace::SessionWindow> focusedWindowLocked() const;
    void notify(std::int32_t processID, std::int64_t objectID, const char* notification,
                std::vector<Pending>& pending);
    void valueChanged(FieldID field, std::vector<Pending>& pending);
    void replaceSelection(Field& field, std::u16string_view text);
    Field& fieldLocked(FieldID field);
    const Field& fieldLocked(FieldID field) const;
    static void run(std::vector<Pending>& pending);
    void receiveKey(const events::KeyEvent& event);

    mutable std::mutex mutex_;
    events::SimulatedKeyEventSystem* keyboard_ = nullptr;
    std::size_t keyboardReceiver_ = 0;
    std::unique_ptr<SimulatedAccessibility> accessibility_;
    std::unique_ptr<SimulatedWorkspace> workspace_;
    std::unique_ptr<SimulatedWindowFocus> windowFocus_;
    workspace::QueuedObservers<std::optional<workspace::SessionWindow>> focusObservers_;
    pasteboard::SimulatedPasteboard pasteboard_;
    std::map<std::int32_t, Application> applications_;
    std::map<FieldID, Field> fields_;
    // Every element object by number, for resolving references.
    std::map<std::int64_t, ObjectRef> objects_;
    std::vector<Registration> registrations_;
    std::optional<std::int32_t> front_;
    std::int32_t nextProcessID_ = 4100;
    std::int64_t nextObjectID_ = 1;
    FieldID nextFieldID_ = 1;
    bool trusted_ = true;
    std::size_t trustPrompts_ = 0;
    bool secureEventInput_ = false;
    std::chrono::nanoseconds defaultTimeout_ = std::chrono::seconds(6);
};

}  // namespace platform::desktop

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Desktop/Accessibility/Accessibility.h"
#include "Platform/Time/Clock.h"

namespace platform::accessibility {

// The accessibility service of a Linux session: AT-SPI2 on the session's accessibility bus,
// and the X display for trust.
//
// libatspi is not thread-safe and runs on a GLib main context, so one thread of the service's
// own makes every AT-SPI call, on a context of its own; other threads hand it their calls and
// wait for the answer within the element's messaging time-out, measured on the clock given at
// creation. A call not answered by then counts as failed, and the thread is told to give up on
// it at the same moment.
//
// The interface's names map onto AT-SPI:
// - roles: an entry or a single-line text is "AXTextField", a multi-line text (a text view, a
//   terminal, an editable document) "AXTextArea", a combo box "AXComboBox", a password text an
//   "AXTextField" with the subrole "AXSecureTextField"; applications, windows, buttons and text
//   runs have theirs, anything else is "AXUnknown";
// - attributes: the text interface gives the value, its length and the selection (the caret
//   when nothing is selected), with AT-SPI's character offsets turned into UTF-16 units; the
//   "placeholder-text" object attribute the placeholder; the focused state "AXFocused"; the
//   focused element is the focused descendant of the application's active window (for the
//   session, that of another process's application: our own answers on our main thread, which
//   may be the one waiting), the editable ancestor the nearest editable text element above;
// - notifications: a text change is "AXValueChanged", a defunct element or one removed from its
//   parent "AXUIElementDestroyed", a focus change within the application
//   "AXFocusedUIElementChanged", a window of the application deactivated
//   "AXApplicationDeactivated".
// Trust means the X display answers with the input (XInput2) and test (XTest) extensions that
// watching and posting keys need; the server is asked once, the first time it answers, since
// its extensions stay what they are while it runs. Without an accessibility bus no element
// answers. X11 has no
// secure-input flag: secure input counts as on while the focused element is a password text.
class AtspiAccessibility final : public Accessibility {
  public:
    // `display` is the X display to check trust with (none: no display, never trusted).
    explicit AtspiAccessibility(std::optional<std::string> display,
                                std::shared_ptr<time::Clock> clock = time::currentClock());
    // Stops the AT-SPI thread; observers and elements must be gone first.
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    bool isProcessTrusted() override;
    bool isSecureEventInputEnabled() override;
    Element systemWideElement() override;
    Element applicationElement(std::int32_t processID) override;
    void setMessagingTimeout(const Element& element, std::chrono::nanoseconds timeout) override;
    std::optional<AttributeValue> attributeValue(const Element& element,
                                                 std::string_view attribute) override;
    std::unique_ptr<Observer> createObserver(std::int32_t processID, ObserverCallback callback,
                                             Deliver deliver) override;

    // Whether the accessibility bus was reached when the service started.
    bool isConnected() const;

    struct Core;

  private:
    std::shared_ptr<Core> core_;
    Element systemWide_;
};

}  // namespace platform::accessibility

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/Desktop/Accessibility/AccessibilityElement.h"
#include "Platform/Desktop/Accessibility/AccessibilityNames.h"

namespace platform::accessibility {

// A range of text in UTF-16 units.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The value of an attribute: text (in UTF-16, where offsets are counted), a number, a flag, a
// text range or another element.
using AttributeValue = std::variant<std::u16string, std::int64_t, bool, TextRange, Element>;

// Hands a piece of work to the thread that should run it (a run loop's perform, a queue's
// async). Observer callbacks arrive through it.
using Deliver = std::function<void(std::function<void()>)>;

// The notifications of one application, for the elements registered with it. Destroying the
// observer removes every registration; no callback starts after that.
class Observer {
  public:
    virtual ~Observer() = default;

    // Registers `element` (of the observer's application) for one of the notification names;
    // answers whether the registration took.
    virtual bool add(const Element& element, std::string_view notification) = 0;
    virtual void remove(const Element& element, std::string_view notification) = 0;
};

// Receives the element a notification is about and the notification's name.
using ObserverCallback = std::function<void(const Element& element, std::string_view notification)>;

// The accessibility service: other applications' interfaces, read and observed by name.
//
// Every call may fail (the application does not answer within the element's messaging
// time-out, the element is gone, the attribute does not exist or the process is not trusted):
// a failure is an absent answer, never an exception. Calls may come from any thread.
class Accessibility {
  public:
    virtual ~Accessibility() = default;

    // Whether this process may watch and drive other applications.
    virtual bool isProcessTrusted() = 0;
    // Asks the user to let this process watch and drive other applications, where the desktop
    // has such a prompt, and answers whether it may now. Where trust is not granted per
    // application there is no prompt, and the answer is simply isProcessTrusted().
    virtual bool requestTrust() { return isProcessTrusted(); }
    // Whether secure input is on in the session (typed keys kept from every other process).
    virtual bool isSecureEventInputEnabled() = 0;

    // The element that stands for the whole session; its "AXFocusedUIElement" is the focused
    // element of the focused application. Its time-out is the default of every reference.
    virtual Element systemWideElement() = 0;
    // The element of the application with this process id. Made whether or not the process
    // exists; asking it fails when there is no such application.
    virtual Element applicationElement(std::int32_t processID) = 0;

    // How long a call on this reference waits for the application's answer.
    virtual void setMessagingTimeout(const Element& element, std::chrono::nanoseconds timeout) = 0;

    // Reads one attribute by its name.
    virtual std::optional<AttributeValue> attributeValue(const Element& element,
                                                         std::string_view attribute) = 0;

    // An observer for the application with this process id, whose callbacks arrive through
    // `deliver`; none when it cannot be made.
    virtual std::unique_ptr<Observer> createObserver(std::int32_t processID,
                                                     ObserverCallback callback,
                                                     Deliver deliver) = 0;
};

// Typed readings of an attribute: absent when it cannot be read or has another type.
std::optional<std::u16string> stringAttribute(Accessibility& service, const Element& element,
                                              std::string_view attribute);
std::optional<std::int64_t> integerAttribute(Accessibility& service, const Element& element,
                                             std::string_view attribute);
std::optional<bool> booleanAttribute(Accessibility& service, const Element& element,
                                     std::string_view attribute);
std::optional<TextRange> rangeAttribute(Accessibility& service, const Element& element,
                                        std::string_view attribute);
std::optional<Element> elementAttribute(Accessibility& service, const Element& element,
                                        std::string_view attribute);

}  // namespace platform::accessibility

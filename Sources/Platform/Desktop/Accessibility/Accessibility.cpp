/*
 * Narrows the variant an accessibility service answers with to one expected type: each public
 * reader only picks the type, and a shared template makes the single service call and checks what
 * came back.
 */
#include "Platform/Desktop/Accessibility/Accessibility.h"

namespace platform::accessibility {

namespace {

// Value must be exactly one of AttributeValue's alternatives, or std::get_if does not compile.
template <typename Value>
std::optional<Value> typedAttribute(Accessibility& service, const Element& element,
                                    std::string_view attribute) {
    std::optional<AttributeValue> value = service.attributeValue(element, attribute);
    if (!value) {
        return std::nullopt;
    }
    // The held alternative must match exactly, with no conversion: an attribute held as the
    // integer 1 gives none when read as bool, not true.
    if (auto* typed = std::get_if<Value>(&*value)) {
        // Moves the text or element out of the local variant, which is about to be destroyed;
        // without std::move it would be copied.
        return std::move(*typed);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::u16string> stringAttribute(Accessibility& service, const Element& element,
                                              std::string_view attribute) {
    return typedAttribute<std::u16string>(service, element, attribute);
}

std::optional<std::int64_t> integerAttribute(Accessibility& service, const Element& element,
                                             std::string_view attribute) {
    return typedAttribute<std::int64_t>(service, element, attribute);
}

// A flag that reads false is still a present value, so testing the optional itself tells presence,
// not the flag.
std::optional<bool> booleanAttribute(Accessibility& service, const Element& element,
                                     std::string_view attribute) {
    return typedAttribute<bool>(service, element, attribute);
}

std::optional<TextRange> rangeAttribute(Accessibility& service, const Element& element,
                                        std::string_view attribute) {
    return typedAttribute<TextRange>(service, element, attribute);
}

std::optional<Element> elementAttribute(Accessibility& service, const Element& element,
                                        std::string_view attribute) {
    return typedAttribute<Element>(service, element, attribute);
}

}  // namespace platform::accessibility

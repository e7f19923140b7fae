#pragma once

namespace platform::accessibility {

// The names of roles, attributes and notifications that the interface speaks. The dictation
// code was designed around these names; each backend maps its toolkit's roles, properties and
// events onto them.

// Roles (the "AXRole" attribute) and subroles ("AXSubrole").
inline constexpr const char* kRoleApplication = "AXApplication";
inline constexpr const char* kRoleWindow = "AXWindow";
inline constexpr const char* kRoleTextField = "AXTextField";
inline constexpr const char* kRoleTextArea = "AXTextArea";
inline constexpr const char* kRoleComboBox = "AXComboBox";
inline constexpr const char* kRoleGroup = "AXGroup";
inline constexpr const char* kRoleStaticText = "AXStaticText";
inline constexpr const char* kRoleButton = "AXButton";
inline constexpr const char* kRoleUnknown = "AXUnknown";
inline constexpr const char* kSubroleSecureTextField = "AXSecureTextField";

// Attributes.
inline constexpr const char* kAttributeRole = "AXRole";
inline constexpr const char* kAttributeSubrole = "AXSubrole";
inline constexpr const char* kAttributeValue = "AXValue";
inline constexpr const char* kAttributePlaceholderValue = "AXPlaceholderValue";
inline constexpr const char* kAttributeNumberOfCharacters = "AXNumberOfCharacters";
inline constexpr const char* kAttributeSelectedTextRange = "AXSelectedTextRange";
inline constexpr const char* kAttributeFocused = "AXFocused";
inline constexpr const char* kAttributeFocusedUIElement = "AXFocusedUIElement";
inline constexpr const char* kAttributeFocusedWindow = "AXFocusedWindow";
inline constexpr const char* kAttributeEditableAncestor = "AXEditableAncestor";

// Notifications an observer can be registered for.
inline constexpr const char* kNotificationValueChanged = "AXValueChanged";
inline constexpr const char* kNotificationUIElementDestroyed = "AXUIElementDestroyed";
inline constexpr const char* kNotificationFocusedUIElementChanged = "AXFocusedUIElementChanged";
inline constexpr const char* kNotificationApplicationDeactivated = "AXApplicationDeactivated";

}  // namespace platform::accessibility

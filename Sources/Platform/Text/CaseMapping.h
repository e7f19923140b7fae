#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The full Unicode lowercase mapping of UTF-8 text, independent of any locale: a scalar may
// become several ("İ" becomes "i" and a combining dot), and a capital sigma at the end of a
// word becomes the final form. Ill-formed bytes are first replaced with U+FFFD.
std::string lowercased(std::string_view utf8);

// The full Unicode uppercase mapping of UTF-8 text, independent of any locale: a scalar may
// become several ("ß" becomes "SS", "ŉ" becomes "ʼN"). Ill-formed bytes are first replaced
// with U+FFFD.
std::string uppercased(std::string_view utf8);

// Whether one user-perceived character (UTF-8) is upper-case: a single scalar with the
// Uppercase property ("A", "Ⓐ"), or a character of several scalars that upper-casing leaves as
// it is and lower-casing changes ("E" and a combining accent). Digits, uncased letters and
// title-case letters ("ǅ") are neither upper- nor lower-case.
bool isUppercaseCharacter(std::string_view character);

// The same for lower-case, with the Lowercase property.
bool isLowercaseCharacter(std::string_view character);

// The text with only the ASCII letters A to Z lowercased and every other byte kept, whatever
// the locale: the case rule of names in protocols, file names and settings.
std::string lowercasedASCII(std::string_view text);

}  // namespace platform::text

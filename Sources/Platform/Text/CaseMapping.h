#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The full Unicode lowercase mapping of UTF-8 text, independent of any locale: a scalar may
// become several ("İ" becomes "i" and a combining dot), and a capital sigma at the end of a
// word becomes the final form. Ill-formed bytes are first replaced with U+FFFD.
std::string lowercased(std::string_view utf8);

// The text with only the ASCII letters A to Z lowercased and every other byte kept, whatever
// the locale: the case rule of names in protocols, file names and settings.
std::string lowercasedASCII(std::string_view text);

}  // namespace platform::text

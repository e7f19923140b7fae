#pragma once

#include <string>
#include <string_view>

namespace sonavex {

// Whether the bytes are well-formed UTF-8 text.
bool isWellFormedUTF8(std::string_view bytes);

// The UTF-8 text without white space and line breaks at either end: tab, line feed and the
// other controls from U+0009 to U+000D, U+0085, and the space, line and paragraph separators.
// Ill-formed sequences are first replaced with U+FFFD.
std::string trimmingWhitespaceAndNewlines(std::string_view utf8);

}  // namespace sonavex

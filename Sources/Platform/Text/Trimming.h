#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The text without any of the given single-byte characters at either end.
std::string_view trimmingCharacters(std::string_view text, std::string_view characters);

// The scalars without those at either end for which `trims` holds.
std::u32string_view trimmingScalars(std::u32string_view scalars, bool (*trims)(char32_t));

// The text without the space separators (Unicode category Zs) and tabs at either end; line
// breaks stay. Ill-formed UTF-8 comes back repaired, each bad sequence as U+FFFD.
std::string trimmingSpacesAndTabs(std::string_view text);

// The UTF-8 text without white space and line breaks at either end: tab, line feed and the
// other controls from U+0009 to U+000D, U+0085, and the space, line and paragraph separators.
// Ill-formed sequences are first replaced with U+FFFD.
std::string trimmingWhitespaceAndNewlines(std::string_view utf8);

// The text with every run of Unicode white space (tabs, line breaks and wide spaces alike) made
// one ASCII space, and none left at either end. Ill-formed UTF-8 reads as U+FFFD.
std::string collapsingWhiteSpace(std::string_view text);

}  // namespace platform::text

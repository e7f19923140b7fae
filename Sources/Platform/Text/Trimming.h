#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The text without any of the given single-byte characters at either end.
std::string_view trimmingCharacters(std::string_view text, std::string_view characters);

// The scalars without those at either end for which `trims` holds.
std::u32string_view trimmingScalars(std::u32string_view scalars, bool (*trims)(char32_t));

// The text with every run of Unicode white space (tabs, line breaks and wide spaces alike) made
// one ASCII space, and none left at either end. Ill-formed UTF-8 reads as U+FFFD.
std::string collapsingWhiteSpace(std::string_view text);

}  // namespace platform::text

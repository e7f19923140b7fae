#pragma once

#include <string_view>

namespace platform::text {

// The text without any of the given single-byte characters at either end.
std::string_view trimmingCharacters(std::string_view text, std::string_view characters);

// The scalars without those at either end for which `trims` holds.
std::u32string_view trimmingScalars(std::u32string_view scalars, bool (*trims)(char32_t));

}  // namespace platform::text

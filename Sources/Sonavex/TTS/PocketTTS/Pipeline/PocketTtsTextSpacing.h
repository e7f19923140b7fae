#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The word splitting and joining the normalization and the splitters share.
namespace sonavex::PocketTtsSynthesizer {

// The pieces between single U+0020 spaces, empty pieces dropped.
std::vector<std::string_view> spaceSeparatedWords(std::string_view text);

// The pieces joined with single spaces.
std::string joinedWithSpaces(std::span<const std::string_view> pieces);

}  // namespace sonavex::PocketTtsSynthesizer

#pragma once

#include <array>
#include <string>

namespace sonavex {

// The character (as UTF-8) that stands for each byte value in a byte-level BPE vocabulary:
// bytes 33–126, 161–172 and 174–255 for the character of the same code point, the other 68 in
// ascending order for U+0100 … U+0143.
const std::array<std::string, 256>& byteLevelCharacters();

}  // namespace sonavex

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// U+FFFD REPLACEMENT CHARACTER, what a scalar that cannot be written becomes.
inline constexpr char32_t replacementCharacter = 0xFFFD;

// The Unicode scalars of UTF-8 text. Each ill-formed byte sequence becomes U+FFFD
// REPLACEMENT CHARACTER, one per maximal ill-formed subpart as the Unicode standard
// recommends, so that no input is ever refused.
std::u32string unicodeScalars(std::string_view utf8);

// The first scalar of UTF-8 text, decoded as `unicodeScalars` does (U+FFFD for an ill-formed
// first sequence), and U+FFFD for empty text. Nothing is allocated: it suits classifying a
// user-perceived character by its first scalar.
char32_t firstScalar(std::string_view utf8);

// The bytes the first scalar of UTF-8 text takes as `unicodeScalars` reads it: 1 to 4 for a
// well-formed sequence, the length of the ill-formed part that reads as one U+FFFD otherwise,
// and 0 for empty text. Walking text by these lengths finds the bytes behind each scalar.
std::size_t firstScalarLength(std::string_view utf8);

// The UTF-8 form of scalars; a value that is no scalar (a surrogate or above U+10FFFF)
// becomes U+FFFD.
std::string utf8(std::u32string_view scalars);
std::string utf8(char32_t scalar);

// The text with each ill-formed sequence replaced as `unicodeScalars` does; well-formed text
// comes back unchanged.
std::string repairedUTF8(std::string_view utf8);

// Whether the bytes are well-formed UTF-8: no stray continuation byte, truncated or overlong
// sequence, surrogate or value above U+10FFFF.
bool isWellFormedUTF8(std::string_view text);

// Whether every byte is below 0x80, where bytes and scalars coincide.
bool isASCII(std::string_view text);

}  // namespace platform::text

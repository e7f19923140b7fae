#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// Text as other applications' interfaces report it: UTF-16 code units, where offsets and
// lengths are counted.

// The UTF-16 form of UTF-8 text; each ill-formed byte sequence becomes U+FFFD as in
// unicodeScalars().
std::u16string utf16(std::string_view utf8);
// The UTF-8 form of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8(std::u16string_view utf16);

// The number of user-perceived characters (extended grapheme clusters) in UTF-16 text.
std::size_t graphemeClusterCount(std::u16string_view utf16);

// Whether the unit is the first or the second half of a surrogate pair.
constexpr bool isLeadingSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isTrailingSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether a cut of the text at `offset` (0 to its length) falls between the two halves of a
// surrogate pair.
bool splitsSurrogatePair(std::u16string_view utf16, std::size_t offset);

}  // namespace platform::text

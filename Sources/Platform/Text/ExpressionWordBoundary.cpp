/*
 * Decides whether a word starts or ends at a byte offset by decoding the scalar after it and the
 * nearest base scalar before it, then comparing whether each is a word character.
 */
#include "Platform/Text/ExpressionWordBoundary.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace platform::text {

namespace {

// A mark that extends the character before it, or a format character: it belongs to what it
// follows.
bool belongsToThePrevious(UChar32 scalar) {
    return u_hasBinaryProperty(scalar, UCHAR_GRAPHEME_EXTEND) ||
           u_charType(scalar) == U_FORMAT_CHAR;
}

bool isWordCharacter(UChar32 scalar) {
    if (scalar == 0x200C || scalar == 0x200D) {
        return true;
    }
    const std::int32_t categoryMask = U_GET_GC_MASK(scalar);
    return u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) ||
           (categoryMask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// An ill-formed sequence read as U+FFFD.
UChar32 readable(UChar32 scalar) {
    return scalar < 0 ? 0xFFFD : scalar;
}

}  // namespace

bool isExpressionWordBoundary(std::string_view text, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto at = static_cast<std::int32_t>(offset);
    bool wordAfter = false;
    if (at < length) {
        std::int32_t next = at;
        UChar32 scalar = 0;
        U8_NEXT(bytes, next, length, scalar);
        scalar = readable(scalar);
        // Tested before any look back, so a mark at the very start of the text gives no boundary
        // either.
        if (belongsToThePrevious(scalar)) {
            return false;
        }
        wordAfter = isWordCharacter(scalar);
    }
    bool wordBefore = false;
    while (at > 0) {
        UChar32 scalar = 0;
        // This moves `at` to the start of the scalar it reads, so the loop ends at 0; if only
        // marks precede, `wordBefore` stays false.
        U8_PREV(bytes, 0, at, scalar);
        scalar = readable(scalar);
        if (!belongsToThePrevious(scalar)) {
            wordBefore = isWordCharacter(scalar);
            break;
        }
    }
    // At the end of "a" with U+0301 (offset 3) the look back reaches "a": true. In empty text both
    // sides are false.
    return wordAfter != wordBefore;
}

}  // namespace platform::text

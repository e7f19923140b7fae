#include "Platform/Text/UnicodeProperties.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Platform/Text/ASCIICharacters.h"

namespace platform::text {

namespace {

bool hasProperty(char32_t scalar, UProperty property) {
    return scalar <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(scalar), property) != 0;
}

// The White_Space scalars up to U+3000 as ICU gives them, one bit each, read once: text scans
// ask for the property of nearly every character, and a bit answers faster than a look through
// ICU's ranges or its property lookup. No scalar past U+3000 has the property (the header
// answers those inline).
using WhiteSpaceBits = std::bitset<0x3001>;

const WhiteSpaceBits& whiteSpaceBits() {
    static const WhiteSpaceBits bits = [] {
        UErrorCode status = U_ZERO_ERROR;
        const USet* set = u_getBinaryPropertySet(UCHAR_WHITE_SPACE, &status);
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("cannot read the White_Space property: ") +
                                     u_errorName(status));
        }
        WhiteSpaceBits read;
        for (std::int32_t index = 0; index < uset_getRangeCount(set); ++index) {
            UChar32 first = 0;
            UChar32 last = 0;
            uset_getItem(set, index, &first, &last, nullptr, 0, &status);
            for (UChar32 scalar = first;
                 scalar <= last && static_cast<std::size_t>(scalar) < read.size(); ++scalar) {
                read.set(static_cast<std::size_t>(scalar));
            }
        }
        return read;
    }();
    return bits;
}

}  // namespace

bool isWhiteSpaceUpToIdeographicSpace(char32_t scalar) {
    // ASCII, what the readers ask of most, is answered from its byte.
    if (scalar < 0x80) {
        return isASCIIWhiteSpace(static_cast<char>(scalar));
    }
    const WhiteSpaceBits& bits = whiteSpaceBits();
    return scalar < bits.size() && bits.test(scalar);
}

bool isAlphabetic(char32_t scalar) {
    return hasProperty(scalar, UCHAR_ALPHABETIC);
}

bool hasNumericType(char32_t scalar) {
    return scalar <= 0x10FFFF &&
           u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::optional<int> decimalDigitValue(char32_t scalar) {
    if (scalar > 0x10FFFF || u_charType(static_cast<UChar32>(scalar)) != U_DECIMAL_DIGIT_NUMBER) {
        return std::nullopt;
    }
    return u_charDigitValue(static_cast<UChar32>(scalar));
}

std::optional<double> numericValue(char32_t scalar) {
    if (scalar > 0x10FFFF) {
        return std::nullopt;
    }
    const double value = u_getNumericValue(static_cast<UChar32>(scalar));
    if (value == U_NO_NUMERIC_VALUE) {
        return std::nullopt;
    }
    return value;
}

bool isDiacritic(char32_t scalar) {
    return hasProperty(scalar, UCHAR_DIACRITIC);
}

bool hasUppercaseProperty(char32_t scalar) {
    return hasProperty(scalar, UCHAR_UPPERCASE);
}

bool hasLowercaseProperty(char32_t scalar) {
    return hasProperty(scalar, UCHAR_LOWERCASE);
}

bool isCased(char32_t scalar) {
    return hasProperty(scalar, UCHAR_CASED);
}

bool hasEmojiProperty(char32_t scalar) {
    return hasProperty(scalar, UCHAR_EMOJI);
}

bool hasEmojiPresentation(char32_t scalar) {
    return hasProperty(scalar, UCHAR_EMOJI_PRESENTATION);
}

}  // namespace platform::text

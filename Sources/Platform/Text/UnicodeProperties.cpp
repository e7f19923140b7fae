#include "Platform/Text/UnicodeProperties.h"

#include <unicode/uchar.h>

namespace platform::text {

namespace {

bool hasProperty(char32_t scalar, UProperty property) {
    return scalar <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(scalar), property) != 0;
}

}  // namespace

bool isWhiteSpace(char32_t scalar) {
    return hasProperty(scalar, UCHAR_WHITE_SPACE);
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

#include "Platform/Text/UnicodeProperties.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Text/ASCIICharacters.h"

namespace platform::text {

namespace {

bool hasProperty(char32_t scalar, UProperty property) {
    return scalar <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(scalar), property) != 0;
}

struct ScalarRange {
    char32_t first;
    char32_t last;
};

// The White_Space scalars as ICU gives them, a handful of ranges in ascending order, read once.
// Text scans ask for the property of nearly every character; a look through these few ranges
// answers faster than the property lookup, and at once for anything past the last one.
const std::vector<ScalarRange>& whiteSpaceRanges() {
    static const std::vector<ScalarRange> ranges = [] {
        UErrorCode status = U_ZERO_ERROR;
        const USet* set = u_getBinaryPropertySet(UCHAR_WHITE_SPACE, &status);
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("cannot read the White_Space property: ") +
                                     u_errorName(status));
        }
        std::vector<ScalarRange> read;
        for (std::int32_t index = 0; index < uset_getRangeCount(set); ++index) {
            UChar32 first = 0;
            UChar32 last = 0;
            uset_getItem(set, index, &first, &last, nullptr, 0, &status);
            read.push_back({static_cast<char32_t>(first), static_cast<char32_t>(last)});
        }
        return read;
    }();
    return ranges;
}

}  // namespace

bool isWhiteSpaceUpToIdeographicSpace(char32_t scalar) {
    // ASCII, what the readers ask of most, is answered from its byte.
    if (scalar < 0x80) {
        return isASCIIWhiteSpace(static_cast<char>(scalar));
    }
    const auto& ranges = whiteSpaceRanges();
    if (ranges.empty() || scalar > ranges.back().last) {
        return false;
    }
    for (const ScalarRange& range : ranges) {
        if (scalar < range.first) {
            return false;
        }
        if (scalar <= range.last) {
            return true;
        }
    }
    return false;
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

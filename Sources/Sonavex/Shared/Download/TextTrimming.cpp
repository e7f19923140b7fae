/*
 * Tells whether bytes are well-formed UTF-8 by comparing them with their repaired form, and trims
 * white space from both ends of a text. Trimming repairs malformed input first, then moves inward
 * from each end one scalar at a time and copies what lies between. Text of white space alone gives
 * an empty string.
 */
#include "Sonavex/Shared/Download/TextTrimming.h"

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

bool isWhitespaceOrNewline(char32_t scalar) {
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) {
        return true;
    }
    return platform::text::isSeparator(scalar);
}

}  // namespace

bool isWellFormedUTF8(std::string_view bytes) {
    return platform::text::repairedUTF8(bytes) == bytes;
}

std::string trimmingWhitespaceAndNewlines(std::string_view utf8) {
    if (!platform::text::isASCII(utf8) && !platform::text::isWellFormedUTF8(utf8)) {
        return trimmingWhitespaceAndNewlines(platform::text::repairedUTF8(utf8));
    }
    // Well-formed: only the scalars at either end are read, and the rest is copied as it is.
    const auto scalarLength = [&](std::size_t position) -> std::size_t {
        const auto lead = static_cast<unsigned char>(utf8[position]);
        // Reading the length off the lead byte works only on well-formed text: 0xC3 is below 0xE0,
        // so 2 bytes.
        return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    };
    std::size_t start = 0;
    while (start < utf8.size()) {
        const std::size_t length = scalarLength(start);
        if (!isWhitespaceOrNewline(platform::text::firstScalar(utf8.substr(start, length)))) {
            break;
        }
        start += length;
    }
    std::size_t end = utf8.size();
    while (end > start) {
        std::size_t last = end - 1;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte. Well-formed text has one
        // at or after `start`, so `last` stays in range.
        while ((static_cast<unsigned char>(utf8[last]) & 0xC0) == 0x80) {
            --last;
        }
        if (!isWhitespaceOrNewline(platform::text::firstScalar(utf8.substr(last, end - last)))) {
            break;
        }
        end = last;
    }
    return std::string(utf8.substr(start, end - start));
}

}  // namespace sonavex

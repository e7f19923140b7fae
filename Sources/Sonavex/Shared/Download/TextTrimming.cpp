#include "Sonavex/Shared/Download/TextTrimming.h"

#include <algorithm>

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
    const std::u32string scalars = platform::text::unicodeScalars(utf8);
    const auto first = std::find_if_not(scalars.begin(), scalars.end(), isWhitespaceOrNewline);
    const auto last = std::find_if_not(scalars.rbegin(), std::make_reverse_iterator(first),
                                       isWhitespaceOrNewline);
    return platform::text::utf8(std::u32string(first, last.base()));
}

}  // namespace sonavex

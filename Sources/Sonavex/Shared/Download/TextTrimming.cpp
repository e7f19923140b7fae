#include "Sonavex/Shared/Download/TextTrimming.h"

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Trimming.h"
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
    return platform::text::utf8(platform::text::trimmingScalars(
        platform::text::unicodeScalars(utf8), isWhitespaceOrNewline));
}

}  // namespace sonavex

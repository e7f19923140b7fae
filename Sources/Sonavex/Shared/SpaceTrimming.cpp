/*
 * Trims ASCII text bytewise and decodes other text to scalars first.
 */
#include "Sonavex/Shared/SpaceTrimming.h"

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

std::string trimmingSpacesAndTabs(std::string_view text) {
    // In ASCII the only space separator is U+0020, so space and tab make up the whole set.
    if (platform::text::isASCII(text)) {
        return std::string(platform::text::trimmingCharacters(text, " \t"));
    }
    return platform::text::utf8(platform::text::trimmingScalars(
        platform::text::unicodeScalars(text), platform::text::isSpaceOrTab));
}

}  // namespace sonavex

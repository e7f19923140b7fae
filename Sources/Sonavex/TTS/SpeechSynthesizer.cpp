/*
 * Decodes the text and tests each scalar for white space; with no scalars the test holds, so empty
 * text is blank.
 */
#include "Sonavex/TTS/SpeechSynthesizer.h"

#include <algorithm>

#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

bool isBlankText(std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    return std::all_of(scalars.begin(), scalars.end(), platform::text::isWhiteSpace);
}

}  // namespace sonavex

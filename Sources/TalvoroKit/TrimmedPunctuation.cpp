/*
 * Decides which scalars count as punctuation around a word and strips them from both ends of a
 * text. The text is decoded to scalars, trimmed with that test and encoded again, so a mark inside
 * a word, as in "don't", stays.
 */
#include "TalvoroKit/TrimmedPunctuation.h"

#include <algorithm>
#include <array>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"

namespace talvoro::kit {

namespace {

// Spaces and tabs are not listed; isTrimmedPunctuation tests for them separately.
constexpr std::array<char32_t, 22> kMarks = {
    U'"', U'\'', U'\u201C', U'\u201D', U'\u2018', U'\u2019', U'(', U')',
    U'[', U']',  U'{',      U'}',      U'.',      U',',      U'!', U'?',
    U';', U':',  U'\u2026', U'-',      U'\u2013', U'\u2014',
};

}  // namespace

bool isTrimmedPunctuation(char32_t scalar) {
    return platform::text::isSpaceOrTab(scalar) ||
           std::find(kMarks.begin(), kMarks.end(), scalar) != kMarks.end();
}

std::string trimmingPunctuation(std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    return platform::text::utf8(platform::text::trimmingScalars(scalars, &isTrimmedPunctuation));
}

}  // namespace talvoro::kit

/*
 * Provides two independent, stateless checks around the conversion of text to phonemes: one
 * refuses output without a letter, the other tells whether input could already be phonemes. Both
 * decode the text first and judge scalars, not bytes.
 */
#include "Sonavex/TTS/RovizeRud/RovizeRudTextRouting.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex::RovizeRudTextRouting {

namespace {

struct ScalarRange {
    char32_t first;
    char32_t last;
};

// Both ends of a range are included. The gap between 0x2F and 0x3A is what keeps the digits 0x30
// to 0x39 out.
constexpr std::array<ScalarRange, 8> precomputedIPARanges{{
    {0x20, 0x2F},      // space and punctuation before the digits
    {0x3A, 0x7E},      // the rest of printable ASCII
    {0xAB, 0xAB},      // «
    {0xBB, 0xBB},      // »
    {0xC0, 0x3FF},     // Latin letters, IPA, modifier letters, combining marks, Greek
    {0x1D00, 0x1DBF},  // phonetic extensions
    {0x2010, 0x2027},  // general punctuation
    {0x2039, 0x203A},  // ‹ ›
}};

bool inPrecomputedIPARange(char32_t scalar) {
    return std::ranges::any_of(precomputedIPARanges, [scalar](const ScalarRange& range) {
        return range.first <= scalar && scalar <= range.last;
    });
}

}  // namespace

std::string nonEmpty(std::string phonemes, std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(phonemes);
    if (std::ranges::any_of(scalars, platform::text::isLetter)) {
        return phonemes;
    }
    throw RovizeRudError::inputProcessingFailed("G2P produced no phonemes for '" +
                                                std::string(text) + "'.");
}

// One scalar outside the table is enough to fail: "kon" passes, "kon2" does not.
bool looksLikePrecomputedJapaneseIPA(std::string_view text) {
    return std::ranges::all_of(platform::text::unicodeScalars(text), inPrecomputedIPARange);
}

}  // namespace sonavex::RovizeRudTextRouting

/*
 * Reduces an English word to the spelling used for lexicon lookup and picks the sound a possessive
 * adds to a stem. The key check and the key builder must agree: a word that passes the check comes
 * out of the builder unchanged, so a caller may skip building it. No state is kept between calls.
 */
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishKeyRules.h"

#include <algorithm>
#include <array>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::RovizeRudEnglishKeyRules {

namespace {

constexpr std::array<std::string_view, 5> voicelessNonSibilants = {"p", "t", "k", "f", "θ"};
// The affricates are single characters here; one written as t and ʃ still matches by its final ʃ.
constexpr std::array<std::string_view, 6> sibilants = {"s", "z", "ʃ", "ʒ", "ʧ", "ʤ"};

// ASCII words skip ICU: there the letters and decimal digits are the ASCII ones.
std::string asciiKey(std::string_view word) {
    // "U.S." gives "us" and "Don't" gives "don't"; a word of marks alone gives an empty key.
    std::string kept;
    kept.reserve(word.size());
    for (const char byte : word) {
        if (platform::text::isASCIILetter(byte) || platform::text::isASCIIDigit(byte) ||
            byte == '\'') {
            kept += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        }
    }
    return kept;
}

}  // namespace

std::string normalizeKey(std::string_view word) {
    if (platform::text::isASCII(word)) {
        return asciiKey(word);
    }
    std::u32string kept;
    for (const char32_t scalar : platform::text::unicodeScalars(platform::text::lowercased(word))) {
        // Only the ASCII apostrophe passes, so "it’s" with a curly one becomes "its".
        if (platform::text::isLetter(scalar) || scalar == U'\'' ||
            platform::text::generalCategory(scalar) ==
                platform::text::GeneralCategory::decimalNumber) {
            kept.push_back(scalar);
        }
    }
    return platform::text::utf8(kept);
}

bool isOwnKey(std::string_view word) {
    // An empty word passes, and any non-ASCII byte fails, even in a lower-case word.
    return std::ranges::all_of(word, [](char byte) {
        return (byte >= 'a' && byte <= 'z') || platform::text::isASCIIDigit(byte) || byte == '\'';
    });
}

std::string_view possessiveEnding(std::string_view pronunciation) {
    const auto characters = platform::text::graphemeClusters(pronunciation);
    // An empty pronunciation matches neither list and gets "z".
    const std::string last = characters.empty() ? std::string() : characters.back();
    if (std::ranges::find(voicelessNonSibilants, last) != voicelessNonSibilants.end()) {
        return "s";
    }
    if (std::ranges::find(sibilants, last) != sibilants.end()) {
        return "ᵻz";
    }
    return "z";
}

}  // namespace sonavex::RovizeRudEnglishKeyRules

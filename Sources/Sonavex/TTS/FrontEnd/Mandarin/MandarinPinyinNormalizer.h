#pragma once

#include <optional>
#include <string>
#include <string_view>

// Pinyin syllables of the Mandarin front end. Pure functions; any thread.
namespace sonavex::MandarinPinyinNormalizer {

// One pinyin syllable: its letters without tone marks (lower-case a to z, ü written v), its
// tone (1 to 4, 5 the neutral tone) and its erhua flags: whether it takes the r-colouring, and
// whether it is the 儿 that gave it.
struct Syllable {
    std::string base;
    int tone = 0;
    bool erhua = false;
    bool isErhuaSuffix = false;

    bool operator==(const Syllable&) const = default;
};

// A reading in tone-mark form, such as "hǎo" or "lǜ": each marked vowel (and ü, ń, ň, ǹ, ḿ)
// becomes its plain letter, ü becoming v, and the last mark sets the tone, 5 without one. Every
// other character, capitals and capitals with marks included, is kept as it stands. Never fails.
Syllable normalize(std::string_view reading);

// A syllable written with a trailing tone digit, such as "zi4" or "LÜ3": the last character a
// digit 1 to 5, the rest lower-cased, non-empty and only the letters a to z, each ü (composed,
// or u with a combining diaeresis) read as v. Nothing when a condition fails; both erhua flags
// are false.
std::optional<Syllable> parseDigitForm(std::string_view token);

}  // namespace sonavex::MandarinPinyinNormalizer

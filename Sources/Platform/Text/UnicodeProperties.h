#pragma once

#include <optional>

namespace platform::text {

// Binary and enumerated Unicode character properties of one scalar, as the Unicode Character
// Database gives them. A value above U+10FFFF has none of them.

// The White_Space property: the spaces, tab, line and paragraph breaks, U+0085 and the other
// space separators (U+00A0 no-break space, U+3000 ideographic space...). No scalar past U+3000
// has it: the kana, the ideographs and the other scripts past it are answered inline, without
// a call, as readers ask this of every character.
bool isWhiteSpaceUpToIdeographicSpace(char32_t scalar);
inline bool isWhiteSpace(char32_t scalar) {
    return scalar <= 0x3000 && isWhiteSpaceUpToIdeographicSpace(scalar);
}

// The Alphabetic property: letters, letter numbers and the marks and other characters that
// are part of writing words (U+0345, many vowel signs).
bool isAlphabetic(char32_t scalar);

// Whether the scalar has a numeric type (decimal, digit or numeric): digits of every script,
// fractions, Roman numerals, circled numbers, CJK number ideographs.
bool hasNumericType(char32_t scalar);

// The value 0 to 9 of a decimal digit of any script (general category Nd: "7", Arabic-Indic
// "٧", Devanagari "७", full-width "７"); none for every other scalar, also for digits that are
// not decimal ("²", "①") and for number ideographs ("五").
std::optional<int> decimalDigitValue(char32_t scalar);

// The numeric value of a scalar that has one: 7 for "7", "٧" and "⑦", 12 for "Ⅻ", 0.5 for "½",
// 2 for "²", 5 for "五"; none for a scalar without a numeric type.
std::optional<double> numericValue(char32_t scalar);

// The Diacritic property: characters that modify a preceding letter, combining accents
// (U+0301) and their spacing forms ("´", "^", "`") alike, but not every nonspacing mark
// (U+034F combining grapheme joiner is none) and no letter ("é" itself is none).
bool isDiacritic(char32_t scalar);

// The Uppercase and Lowercase properties (letters and the symbols that behave as cased, such
// as U+24B6 circled capital A), and Cased, their union with the titlecase letters.
bool hasUppercaseProperty(char32_t scalar);
bool hasLowercaseProperty(char32_t scalar);
bool isCased(char32_t scalar);

// The Emoji property (also "#", "*", the digits and "©", which have text and emoji forms) and
// Emoji_Presentation, the scalars shown as emoji by default.
bool hasEmojiProperty(char32_t scalar);
bool hasEmojiPresentation(char32_t scalar);

}  // namespace platform::text

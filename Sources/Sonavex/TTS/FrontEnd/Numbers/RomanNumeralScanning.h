#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's Roman numerals (see NumberScanner.h for the rule): a word of the capitals
// "I", "V" and "X", or with "L" after a title or before a noun it ranks, or a century in lower
// case beside a century word, read only where the language's words around it tell what it stands
// for (RomanNumeralWords.h). Pure; any thread.
namespace sonavex::Numbers {

// Whether the character is one of the capitals a Roman numeral is written with: "I", "V", "X"
// and "L". No other letter starts or continues a numeral the scanner reads.
constexpr bool isRomanNumeralCapital(char32_t scalar) {
    return scalar == U'I' || scalar == U'V' || scalar == U'X' || scalar == U'L';
}

// Whether the byte is one of the letters a century is written with in lower case: "i", "v" and
// "x" («siglo xvi»).
constexpr bool isLowerCaseCenturyLetter(char32_t scalar) {
    return scalar == U'i' || scalar == U'v' || scalar == U'x';
}

// The value of a numeral of the capitals "I", "V" and "X" written as numerals are, 1 to 39
// ("XIV" is 14; "IIII", "VX" and "IXI" are none).
std::optional<int> romanNumeralValue(std::string_view letters);

// Whether a Roman numeral may stand at the letter at the offset, told from the ASCII bytes around
// it without decoding a character: false only where romanNumeralAt reads none there. It reads
// none at a letter after a letter, at a lower-case letter in a writing that reads no century so,
// at one capital with a point after it, before letters that are no ordinal ending, nor at a lone
// "I" that is also a word (the English pronoun) but after a numbering word or a monarch's name
// ("World War I", "Henry I"). Prose holds the pronoun far more often than a numeral ("and I",
// "\"I don't"): the reading loop asks this before the scanner at each such letter. A byte beyond
// ASCII where it looks leaves the answer to the scanner (true), but after ASCII letters in a
// writing that takes no ordinal ending, which make the numeral none whatever follows them.
bool mayStartRomanNumeralAt(std::string_view text, std::size_t offset,
                            const RomanNumeralWords& words);

// A Roman numeral at the capital (or the lower-case century letter) at the offset, read as an
// amount whose Amount::romanNumeral says what it stands for; none where the writing has no Roman
// numeral words or none of them stands around it.
std::optional<NumberForm> romanNumeralAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

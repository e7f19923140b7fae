#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The words right before two numbers of four digits joined by a hyphen that make them the ends of
// a range rather than the two groups of a line or a card, one table per language as data: "pp.
// 2345-2367" pages two thousand three hundred forty five to two thousand three hundred sixty
// seven, where "2345-2367" alone is read digit by digit. NumberScanner.h says how the scanner
// weighs them. Data and its look-up; any thread.
namespace sonavex::Numbers {

struct DigitGroupWords {
    // Words, in lower case, that number the pages or lines of a text, written whole or short
    // ("pages", "pp.", «págs.»), and the word that opens a range between two ends ("between",
    // «entre»).
    std::span<const std::string_view> rangeWordsBefore;
};

const DigitGroupWords& englishDigitGroupWords();
const DigitGroupWords& spanishDigitGroupWords();
const DigitGroupWords& frenchDigitGroupWords();

// Whether one of the words stands right before the offset, past the blanks on its line and one
// point that ends a short form ("pp. 2345"), in any ASCII letter case.
bool digitGroupWordBefore(std::string_view text, std::size_t offset,
                          std::span<const std::string_view> words);

}  // namespace sonavex::Numbers

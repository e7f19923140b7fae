#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The words right before digits in groups that tell what the groups name, one table per language
// as data: two numbers of four digits joined by a hyphen are the ends of a range after a word
// that numbers pages ("pp. 1234-1256" pages one thousand two hundred thirty four to one thousand
// two hundred fifty six), where alone they are the two groups of a line or a card ("1234-5678",
// read digit by digit); four numbers parted by points are a version or a numbered part after a
// word that names one ("version 2.0.0.1" version two point zero point zero point one), where
// alone they are a network address ("10.1.1.254" ten dot one dot one dot two five four).
// NumberScanner.h says how the scanner weighs them. Data and its look-up; any thread.
namespace sonavex::Numbers {

struct DigitGroupWords {
    // Words, in lower case, that number the pages or lines of a text, written whole or short
    // ("pages", "pp.", «págs.»), and the word that opens a range between two ends ("between",
    // «entre»).
    std::span<const std::string_view> rangeWordsBefore;
    // Words, in lower case, that name a version or a numbered part of a text ("version", "ver.",
    // "section", «versión», «apartado», 版本, バージョン).
    std::span<const std::string_view> sequenceWordsBefore;
};

const DigitGroupWords& englishDigitGroupWords();
const DigitGroupWords& spanishDigitGroupWords();
const DigitGroupWords& frenchDigitGroupWords();
const DigitGroupWords& mandarinDigitGroupWords();
const DigitGroupWords& japaneseDigitGroupWords();

// Whether one of the words stands right before the offset: a word of an alphabet past the blanks
// on its line and one point that ends a short form ("pp. 1234", "ver. 2.0.0.1"), in any ASCII
// letter case, or a word of a script written without blanks, right before it or past the blanks
// ("版本2.0.0.1").
bool digitGroupWordBefore(std::string_view text, std::size_t offset,
                          std::span<const std::string_view> words);

}  // namespace sonavex::Numbers

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The words of a scale each language writes with an amount of money, one table per language as
// data: "$5 million", "£2 billion", «€5 millones», «€3 mil millones», «5 millions €», "$1.2万",
// "¥30億". Each speller hands its table to the scanner in its NumberWriting, which takes such a
// word as the amount's scale where a currency sign stands before the number or right after the
// word (ScaleLetters.h); "5 millones de euros", whose currency is a word, needs none. Data only.
namespace sonavex::Numbers {

struct ScaleWord {
    // As written, in lower case where the writing has letter cases; a word of two parts with
    // the one blank between them («mil millones»).
    std::string_view written;
    Scale scale;
};

struct ScaleWords {
    std::span<const ScaleWord> words;
    // The ASCII letters the words start with, in lower case: bit k for the letter 'a' + k.
    std::uint32_t asciiFirstLetters = 0;
    // Letters the writing writes right after any number's digits for a scale, money or not,
    // matched in their case ("w", 万, in Chinese written informally: "粉丝300w"); none in most.
    // And the particles that may stand glued after them, which end the number's phrase, count
    // past it or bound it ("粉丝300w了", "8w多", "80w左右"), where any other ideograph may make
    // them a unit's symbol.
    std::span<const ScaleWord> lettersAfterNumber = {};
    std::span<const std::string_view> particlesAfterLetters = {};
};

// "thousand" to "quintillion".
extern const ScaleWords englishScaleWords;
// «mil», «millón», «millones», «mil millones», «millardos», «billones».
extern const ScaleWords spanishScaleWords;
// «mille», «million», «millions», «milliard», «milliards», «billions».
extern const ScaleWords frenchScaleWords;
// 千, 万, 百万, 千万, 亿 and 万亿, in simplified and traditional characters, and "w" for 万 after
// a number.
extern const ScaleWords mandarinScaleWords;
// 千, 万, 百万, 千万, 億 and 兆.
extern const ScaleWords japaneseScaleWords;

}  // namespace sonavex::Numbers

#pragma once

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The words each language says the signs of arithmetic with, between numbers and before a root,
// one table per language as data: "two plus two equals four", «diez menos tres es igual a siete»,
// 五乘六等于三十, いちたすいちはに, "the square root of sixteen". Data and one look-up; any thread.
namespace sonavex::Numbers {

struct ArithmeticWords {
    std::string_view plus;
    std::string_view minus;
    std::string_view times;
    // Between the sides of what is measured ("five by ten centimeters"); the word for times where
    // the language says both alike.
    std::string_view by;
    std::string_view dividedBy;
    std::string_view equals;
    std::string_view plusOrMinus;
    // Before a number under the root sign.
    std::string_view squareRootOf;
};

// The word of the operation.
std::string_view operationWord(const ArithmeticWords& words, Operation operation);

extern const ArithmeticWords englishArithmeticWords;
extern const ArithmeticWords spanishArithmeticWords;
extern const ArithmeticWords frenchArithmeticWords;
extern const ArithmeticWords mandarinArithmeticWords;
extern const ArithmeticWords japaneseArithmeticWords;

}  // namespace sonavex::Numbers

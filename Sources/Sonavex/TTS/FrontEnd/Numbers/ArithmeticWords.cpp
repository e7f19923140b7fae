#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"

namespace sonavex::Numbers {

std::string_view operationWord(const ArithmeticWords& words, Operation operation) {
    switch (operation) {
        case Operation::plus:
            return words.plus;
        case Operation::minus:
            return words.minus;
        case Operation::times:
            return words.times;
        case Operation::by:
            return words.by;
        case Operation::dividedBy:
            return words.dividedBy;
        case Operation::equals:
            return words.equals;
        case Operation::plusOrMinus:
            return words.plusOrMinus;
    }
    return {};
}

constexpr ArithmeticWords englishArithmeticWords{
    .plus = "plus",
    .minus = "minus",
    .times = "times",
    .by = "by",
    .dividedBy = "divided by",
    .equals = "equals",
    .plusOrMinus = "plus or minus",
    .squareRootOf = "the square root of",
};

constexpr ArithmeticWords spanishArithmeticWords{
    .plus = "más",
    .minus = "menos",
    .times = "por",
    .by = "por",
    .dividedBy = "dividido entre",
    .equals = "es igual a",
    .plusOrMinus = "más o menos",
    .squareRootOf = "la raíz cuadrada de",
};

constexpr ArithmeticWords frenchArithmeticWords{
    .plus = "plus",
    .minus = "moins",
    .times = "fois",
    .by = "par",
    .dividedBy = "divisé par",
    .equals = "égale",
    .plusOrMinus = "plus ou moins",
    .squareRootOf = "racine carrée de",
};

constexpr ArithmeticWords mandarinArithmeticWords{
    .plus = "加",
    .minus = "减",
    .times = "乘",
    .by = "乘",
    .dividedBy = "除以",
    .equals = "等于",
    .plusOrMinus = "正负",
    .squareRootOf = "根号",
};

// "=" read as the topic's は: いちたすいちはに.
constexpr ArithmeticWords japaneseArithmeticWords{
    .plus = "たす",
    .minus = "ひく",
    .times = "かける",
    .by = "かける",
    .dividedBy = "わる",
    .equals = "は",
    .plusOrMinus = "プラスマイナス",
    .squareRootOf = "ルート",
};

}  // namespace sonavex::Numbers

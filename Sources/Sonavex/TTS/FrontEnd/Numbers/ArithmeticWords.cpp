#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"

namespace sonavex::Numbers {

ComparisonWords operationWords(const ArithmeticWords& words, Operation operation, bool bound) {
    switch (operation) {
        case Operation::plus:
            return {words.plus, {}};
        case Operation::minus:
            return {words.minus, {}};
        case Operation::times:
            return {words.times, {}};
        case Operation::by:
            return {words.by, {}};
        case Operation::dividedBy:
            return {words.dividedBy, {}};
        case Operation::equals:
            return {words.equals, {}};
        case Operation::plusOrMinus:
            return {words.plusOrMinus, {}};
        case Operation::greaterThan:
            return words.greaterThan;
        case Operation::lessThan:
            return words.lessThan;
        case Operation::greaterThanOrEqual:
            return bound ? words.atLeast : words.greaterThanOrEqual;
        case Operation::lessThanOrEqual:
            return bound ? words.atMost : words.lessThanOrEqual;
        case Operation::notEqual:
            return words.notEqual;
    }
    return {};
}

std::string_view operationWord(const ArithmeticWords& words, Operation operation) {
    return operationWords(words, operation, false).before;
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
    .greaterThan = {"is greater than", {}},
    .lessThan = {"is less than", {}},
    .greaterThanOrEqual = {"is greater than or equal to", {}},
    .lessThanOrEqual = {"is less than or equal to", {}},
    .notEqual = {"is not equal to", {}},
    .atLeast = {"at least", {}},
    .atMost = {"at most", {}},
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
    .greaterThan = {"es mayor que", {}},
    .lessThan = {"es menor que", {}},
    .greaterThanOrEqual = {"es mayor o igual que", {}},
    .lessThanOrEqual = {"es menor o igual que", {}},
    .notEqual = {"es distinto de", {}},
    .atLeast = {"al menos", {}},
    .atMost = {"como máximo", {}},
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
    .greaterThan = {"est supérieur à", {}},
    .lessThan = {"est inférieur à", {}},
    .greaterThanOrEqual = {"est supérieur ou égal à", {}},
    .lessThanOrEqual = {"est inférieur ou égal à", {}},
    .notEqual = {"est différent de", {}},
    .atLeast = {"au moins", {}},
    .atMost = {"au plus", {}},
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
    .greaterThan = {"大于", {}},
    .lessThan = {"小于", {}},
    .greaterThanOrEqual = {"大于等于", {}},
    .lessThanOrEqual = {"小于等于", {}},
    .notEqual = {"不等于", {}},
    .atLeast = {"大于等于", {}},
    .atMost = {"小于等于", {}},
};

// "=" read as the topic's は: いちたすいちはに; a comparison as the topic compared with the term
// after it: にじゅうごどはにじゅうどよりおおきい, xはさんいじょう.
constexpr ArithmeticWords japaneseArithmeticWords{
    .plus = "たす",
    .minus = "ひく",
    .times = "かける",
    .by = "かける",
    .dividedBy = "わる",
    .equals = "は",
    .plusOrMinus = "プラスマイナス",
    .squareRootOf = "ルート",
    .greaterThan = {"は", "よりおおきい"},
    .lessThan = {"は", "よりちいさい"},
    .greaterThanOrEqual = {"は", "いじょう"},
    .lessThanOrEqual = {"は", "いか"},
    .notEqual = {"ノットイコール", {}},
    .atLeast = {{}, "いじょう"},
    .atMost = {{}, "いか"},
};

}  // namespace sonavex::Numbers

/*
 * Holds one table of words for each language and picks from it what is said around a term for a
 * given sign. `wordsFor` looks at the whole expression first and settles which table fits it;
 * `operationWords` then looks up one sign in that table. The second step does not look at the
 * expression again, so a chain of comparisons needs the table `wordsFor` returned, not the
 * language's own. The tables are constants whose views point at string literals, so nothing here
 * allocates or changes state.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"

#include <algorithm>

namespace sonavex::Numbers {

// Returns a reference to `words` itself or to the table it points at, so the argument must outlive
// the result. Calling it again with a chain table changes nothing, since that table's own
// `inChain` is null.
const ArithmeticWords& wordsFor(const ArithmeticWords& words, const Expression& expression) {
    const auto comparisons = std::ranges::count_if(expression.operands, [](const Operand& operand) {
        return operand.operation && relates(*operand.operation);
    });
    // Also true for an expression with no operands, which then takes the chain table where there
    // is one.
    const bool lettersAlone = std::ranges::none_of(
        expression.operands, [](const Operand& operand) { return operand.number.has_value(); });
    // In Japanese, "x > 5" has one comparison and a number and keeps は … よりおおきい; "0 < x < 1"
    // counts two and "x≦y" has no number, so both take the chain's words. A table with a null
    // `inChain` serves every expression itself.
    return (comparisons > 1 || lettersAlone) && words.inChain != nullptr ? *words.inChain : words;
}

// `bound` matters to the four order signs alone. For ≥ the Japanese table gives は and いじょう between
// two terms, but an empty `before` and いじょう for a bound.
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
            return bound ? words.over : words.greaterThan;
        case Operation::lessThan:
            return bound ? words.under : words.lessThan;
        case Operation::greaterThanOrEqual:
            return bound ? words.atLeast : words.greaterThanOrEqual;
        case Operation::lessThanOrEqual:
            return bound ? words.atMost : words.lessThanOrEqual;
        case Operation::notEqual:
            return words.notEqual;
    }
    // Reached by a value that no case names: both views are empty, so the sign adds no words.
    return {};
}

// Drops the words after the term: with the Japanese table ">" gives は alone, the same as "=", so a
// full comparison needs `operationWords`.
std::string_view operationWord(const ArithmeticWords& words, Operation operation) {
    return operationWords(words, operation, false).before;
}

// A constexpr variable at namespace scope has internal linkage unless declared extern before, so
// the header must be included ahead of these tables. The initializers must keep the order of the
// struct's fields, and a field left out is silently empty; `inChain`, left out here, stays null.
constexpr ArithmeticWords englishArithmeticWords{
    .plus = "plus",
    .minus = "minus",
    .times = "times",
    .by = "by",
    .dividedBy = "divided by",
    .equals = "equals",
    .plusOrMinus = "plus or minus",
    .squareRootOf = "the square root of",
    .greaterThan = {"greater than", {}},
    .lessThan = {"less than", {}},
    .greaterThanOrEqual = {"greater than or equal to", {}},
    .lessThanOrEqual = {"less than or equal to", {}},
    .notEqual = {"not equal to", {}},
    .atLeast = {"at least", {}},
    .atMost = {"at most", {}},
    .over = {"more than", {}},
    .under = {"less than", {}},
};

// A bound and a comparison differ here: "> 5" after a word says "más de", between two terms "mayor
// que".
constexpr ArithmeticWords spanishArithmeticWords{
    .plus = "más",
    .minus = "menos",
    .times = "por",
    .by = "por",
    .dividedBy = "dividido entre",
    .equals = "es igual a",
    .plusOrMinus = "más o menos",
    .squareRootOf = "la raíz cuadrada de",
    .greaterThan = {"mayor que", {}},
    .lessThan = {"menor que", {}},
    .greaterThanOrEqual = {"mayor o igual que", {}},
    .lessThanOrEqual = {"menor o igual que", {}},
    .notEqual = {"distinto de", {}},
    .atLeast = {"al menos", {}},
    .atMost = {"como máximo", {}},
    .over = {"más de", {}},
    .under = {"menos de", {}},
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
    .greaterThan = {"supérieur à", {}},
    .lessThan = {"inférieur à", {}},
    .greaterThanOrEqual = {"supérieur ou égal à", {}},
    .lessThanOrEqual = {"inférieur ou égal à", {}},
    .notEqual = {"différent de", {}},
    .atLeast = {"au moins", {}},
    .atMost = {"au plus", {}},
    .over = {"plus de", {}},
    .under = {"moins de", {}},
};

// The bounds repeat the comparisons' words, so `bound` changes nothing in Mandarin. They are still
// filled in because the look-up never falls back from an empty bound to the comparison.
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
    .over = {"大于", {}},
    .under = {"小于", {}},
};

// A chain of comparisons, which no one term is the topic of: ゼロしょうなりxしょうなりいち.
constexpr ArithmeticWords japaneseChainedArithmeticWords{
    .plus = "たす",
    .minus = "ひく",
    .times = "かける",
    .by = "かける",
    .dividedBy = "わる",
    .equals = "イコール",
    .plusOrMinus = "プラスマイナス",
    .squareRootOf = "ルート",
    .greaterThan = {"だいなり", {}},
    .lessThan = {"しょうなり", {}},
    .greaterThanOrEqual = {"だいなりイコール", {}},
    .lessThanOrEqual = {"しょうなりイコール", {}},
    .notEqual = {"ノットイコール", {}},
    .atLeast = {{}, "いじょう"},
    .atMost = {{}, "いか"},
    .over = {{}, "をこえる"},
    .under = {{}, "みまん"},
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
    .over = {{}, "をこえる"},
    .under = {{}, "みまん"},
    .inChain = &japaneseChainedArithmeticWords,
};

}  // namespace sonavex::Numbers

#pragma once

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The words each language says the signs of arithmetic and of comparison with, between numbers
// and before a root, one table per language as data: "two plus two equals four", «diez menos
// tres es igual a siete», 五乘六等于三十, いちたすいちはに, "the square root of sixteen", "x is
// greater than five", 若x大于五, にじゅうごどはにじゅうどよりおおきい, "at least eighteen". Data
// and one look-up; any thread.
namespace sonavex::Numbers {

// The words of a sign of comparison, said before the term after it and after that term: a
// language may say a comparison after the term compared with (は … よりおおきい), or a bound after
// its number (じゅうはっさいいじょう). Either may be empty.
struct ComparisonWords {
    std::string_view before;
    std::string_view after;
};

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
    // ">", "<", "≥", "≤" and "≠" between two terms.
    ComparisonWords greaterThan;
    ComparisonWords lessThan;
    ComparisonWords greaterThanOrEqual;
    ComparisonWords lessThanOrEqual;
    ComparisonWords notEqual;
    // "≥" and "≤" with no term before them, a bound ("Ages ≥ 18": at least eighteen), and ">"
    // and "<" after a word ("stayed < 2%": less than two percent).
    ComparisonWords atLeast;
    ComparisonWords atMost;
    ComparisonWords over;
    ComparisonWords under;
    // The words of an expression that holds two relations or more ("0 < x < 1") or compares
    // letters alone ("x≦y"), where the language says a comparison around the term after it and
    // so cannot say a chain of them; none where these words say a chain too.
    const ArithmeticWords* inChain = nullptr;
};

// The words the expression is said with: those of a chain of relations where it holds one or
// compares letters alone, no number the topic's words may compare with ("x≦y"), and the language
// has them; else the words given.
const ArithmeticWords& wordsFor(const ArithmeticWords& words, const Expression& expression);

// The word of the operation; for a sign of comparison, the words said before the term after it.
std::string_view operationWord(const ArithmeticWords& words, Operation operation);

// The words said around the term after the operation's sign: a comparison's, a bound's where
// `bound` (the sign has no term before it: Expression::bound), or the operation's word before the
// term and none after.
ComparisonWords operationWords(const ArithmeticWords& words, Operation operation, bool bound);

extern const ArithmeticWords englishArithmeticWords;
extern const ArithmeticWords spanishArithmeticWords;
extern const ArithmeticWords frenchArithmeticWords;
extern const ArithmeticWords mandarinArithmeticWords;
extern const ArithmeticWords japaneseArithmeticWords;

}  // namespace sonavex::Numbers

#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's expressions of arithmetic: numbers, or a number and letters that stand for
// numbers, joined by signs of arithmetic or comparison ("2 + 2 = 4", "10 − 3 = 7", "5×6=30", "x +
// 2 = 5", "√16", "x > 5", "6*7"), and a bound alone ("≥ 18"; see NumberScanner.h for the rule).
// Pure; any thread.
namespace sonavex::Numbers {

// Whether a sign of arithmetic may stand at the offset, after a letter glued to the number before
// it and at most one blank: a first look at a byte or two, made after every amount.
bool mayFollowWithOperation(std::string_view text, std::size_t offset);

// The expression an amount's form opens, where signs of arithmetic join it to more numbers; none
// where none does, for a range or any other form, and for an amount right after a sign of
// arithmetic, past one blank, where the expression was looked for from the term before.
std::optional<NumberForm> expressionFrom(const ScannedText& text, const NumberForm& form);

// The expression at the offset: at a root sign and its number, or a sign that opens the root
// after it ("√16", "-√3"); at a sign of arithmetic or comparison after a letter that stands for a
// number or a closing bracket, in an equation or an inequality ("x + 2 = 5", "(2 + 3) × 4 = 20",
// "y = 2x + 1", "x > 5"); or at "≥" or "≤" with no term before it, a bound ("Ages ≥ 18"); none
// else.
std::optional<NumberForm> expressionAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

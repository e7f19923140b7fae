#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's expressions of arithmetic: numbers, or a number and letters that stand for
// numbers, joined by signs of arithmetic ("2 + 2 = 4", "10 − 3 = 7", "5×6=30", "x + 2 = 5",
// "√16"; see NumberScanner.h for the rule). Pure; any thread.
namespace sonavex::Numbers {

// A stretch of text read as the terms of an expression with no equals sign among them: an
// expression read again from a term inside it ends at its first term that only an equation
// allows, as the one read from the stretch's start found no "=" after it. A reader that keeps it
// reads each stretch of terms a bounded number of times, however many terms it holds ("1-1-1…").
struct TermsWithoutEquation {
    std::size_t start = 0;
    std::size_t end = 0;
};

// Whether a sign of arithmetic may stand at the offset, after at most one blank: a first look at
// a byte or two, made after every amount.
bool mayFollowWithOperation(std::string_view text, std::size_t offset);

// The expression an amount's form opens, where signs of arithmetic join it to more numbers; none
// where none does, and for a range or any other form. `known` is the last stretch of terms read
// without an equals sign, kept up to date.
std::optional<NumberForm> expressionFrom(const ScannedText& text, const NumberForm& form,
                                         std::optional<TermsWithoutEquation>& known);

// The expression at the offset: at a root sign and its number ("√16"), or at a sign of arithmetic
// after a letter that stands for a number or a closing bracket, in an equation ("x + 2 = 5", "(2 +
// 3) × 4 = 20", "y = 2x + 1"); none else.
std::optional<NumberForm> expressionAt(const ScannedText& text, std::size_t offset,
                                       std::optional<TermsWithoutEquation>& known);

}  // namespace sonavex::Numbers

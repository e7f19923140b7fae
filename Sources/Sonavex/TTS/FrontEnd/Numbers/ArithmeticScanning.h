#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "Platform/Text/ASCIICharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The number scanner's expressions of arithmetic: numbers, or a number and letters that stand for
// numbers, joined by signs of arithmetic or comparison ("2 + 2 = 4", "10 − 3 = 7", "5×6=30", "x +
// 2 = 5", "√16", "x > 5", "6*7"), and a bound alone ("≥ 18"; see NumberScanner.h for the rule).
// Pure; any thread.
namespace sonavex::Numbers {

// Whether a sign of arithmetic may stand at the offset, after a letter glued to the number before
// it and at most one blank, or a power raised right after the number ("2² + 3²", "10⁶ × 5"): a
// first look at a byte or two, made after every amount, inline.
inline bool mayFollowWithOperation(std::string_view text, std::size_t offset) {
    using platform::text::isASCIILetter;
    // A single letter glued to the number, which it multiplies ("2y = 10").
    if (offset + 1 < text.size() && text[offset] != 'x' && isASCIILetter(text[offset]) &&
        !isASCIILetter(text[offset + 1])) {
        ++offset;
    }
    if (offset < text.size() && text[offset] == ' ') {
        ++offset;
    }
    if (offset >= text.size()) {
        return false;
    }
    // Beyond ASCII, the first two bytes of "±", "×", "÷", "−", "⋅", the signs of comparison, 割る,
    // the full-width signs and the blanks beyond ASCII before one, of the raised digits and signs
    // ("²", "³", "¹", "⁰" to "⁹", "⁻", "⁺"), and of the few other characters that share them, told
    // apart by the rule itself: a currency sign after the number ("12 €") is passed at once.
    const auto second = offset + 1 < text.size() ? static_cast<unsigned char>(text[offset + 1]) : 0;
    switch (static_cast<unsigned char>(text[offset])) {
        case '+':
        case '-':
        case '=':
        case '*':
        case 'x':
        case '<':
        case '>':
            return true;
        case 0xC2:
            return second == 0xA0 /* no-break space */ || second == 0xB1 /* ± */ ||
                   second == 0xB2 || second == 0xB3 || second == 0xB9 /* ², ³, ¹ */;
        case 0xC3:
            return second == 0x97 /* × */ || second == 0xB7 /* ÷ */;
        case 0xE2:
            return second == 0x80 /* figure, thin, narrow no-break spaces */ ||
                   second == 0x81 /* ⁰, ⁴ to ⁹, ⁺, ⁻ */ || second == 0x88 /* − */ ||
                   second == 0x89 /* ≠, ≤, ≥, ≦, ≧ */ || second == 0x8B /* ⋅ */ ||
                   second == 0xA9 /* ⩽, ⩾ */;
        case 0xE5:
            return second == 0x89 /* 割 of 割る */;
        case 0xEF:
            return second == 0xBC /* full-width signs */;
        default:
            return false;
    }
}

// Whether the character is a sign of comparison no other text writes ("≤", "≥", "≦", "≧", "⩽",
// "⩾"), which makes an expression of letters alone ("x≦y"), with no digit in it.
constexpr bool comparesLettersAlone(char32_t scalar) {
    return (scalar >= 0x2264 && scalar <= 0x2267) || scalar == 0x2A7D || scalar == 0x2A7E;
}

// Whether a letter that stands for a number ends at the offset, as a term of an equation is
// written: one ASCII letter, no letter or digit before it, and before that white space, an opening
// bracket, an ideograph, a kana, East Asian punctuation or nothing ("x" of "x + 2", "若x>5"; not
// "max", "$x", "?t").
bool letterTermEndsAt(const ScannedText& text, std::size_t offset);

// The expression the amount of the form opens, where a sign of arithmetic may follow it; none for
// an amount right after a sign of arithmetic, past one blank, where the expression was looked for
// from the term before.
std::optional<NumberForm> expressionFromAmount(const ScannedText& text, const NumberForm& form,
                                               const Amount& amount);

// The expression an amount's form opens, where signs of arithmetic join it to more numbers; none
// where none does, for a range or any other form, and for an amount right after a sign of
// arithmetic, past one blank, where the expression was looked for from the term before. Asked
// after every form, so that the first look, which passes nearly all of them, is made inline.
inline std::optional<NumberForm> expressionFrom(const ScannedText& text, const NumberForm& form) {
    const auto* amount = std::get_if<Amount>(&form.value);
    if (amount == nullptr || form.afterLetter) {
        return std::nullopt;
    }
    const std::size_t end =
        form.end + (amount->unitSymbol ? amount->unitSymbol->written.size() : 0);
    if (!mayFollowWithOperation(text.view(), end)) {
        return std::nullopt;
    }
    return expressionFromAmount(text, form, *amount);
}

// The expression at the offset: at a root sign and its number, or a sign that opens the root
// after it ("√16", "-√3"); at a sign of arithmetic or comparison after a letter that stands for a
// number or a closing bracket, in an equation or an inequality ("x + 2 = 5", "(2 + 3) × 4 = 20",
// "y = 2x + 1", "x > 5"); or at "≥" or "≤" with no term before it, a bound ("Ages ≥ 18"); none
// else.
std::optional<NumberForm> expressionAt(const ScannedText& text, std::size_t offset);

}  // namespace sonavex::Numbers

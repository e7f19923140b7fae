#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticScanning.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CalendarScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/UnitSymbols.h"

namespace sonavex::Numbers {

namespace arithmetic_scanning {
namespace {

constexpr char32_t plusMinusSign = 0xB1;
constexpr char32_t multiplicationSign = 0xD7;
constexpr char32_t divisionSign = 0xF7;
constexpr char32_t minusSign = 0x2212;
constexpr char32_t rootSign = 0x221A;
constexpr char32_t notEqualSign = 0x2260;
constexpr char32_t lessThanOrEqualSign = 0x2264;
constexpr char32_t greaterThanOrEqualSign = 0x2265;
constexpr char32_t lessThanOverEqualSign = 0x2266;
constexpr char32_t greaterThanOverEqualSign = 0x2267;
constexpr char32_t dotOperator = 0x22C5;
constexpr char32_t slantedLessThanOrEqualSign = 0x2A7D;
constexpr char32_t slantedGreaterThanOrEqualSign = 0x2A7E;
constexpr char32_t fullWidthPlus = 0xFF0B;
constexpr char32_t fullWidthHyphen = 0xFF0D;
constexpr char32_t fullWidthLessThan = 0xFF1C;
constexpr char32_t fullWidthEquals = 0xFF1D;
constexpr char32_t fullWidthGreaterThan = 0xFF1E;
// 割る, the verb "divide" Japanese writes between two numbers ("20割る4は5").
constexpr std::string_view divideVerb = "割る";
constexpr char32_t divideVerbFirst = 0x5272;

// A sign of arithmetic, where it ends, and what else must stand around it to make it one.
struct OperationSign {
    Operation operation = Operation::plus;
    std::size_t end = 0;
    // A hyphen-minus, a sign of arithmetic only in an equation ("5-3=2"; "2-1" alone is a range,
    // a score or a name).
    bool onlyInEquation = false;
    // The letter "x", a times sign only between two numbers ("5 x 10", "1920x1080"; not "3
    // xylophones").
    bool letter = false;
    // A sign that may open a number ("+", "−", "-", "±"): after a blank and right before a number
    // it is that number's sign ("-5 -3", "5 +3" are two amounts).
    bool mayOpenNumber = false;
    // A sign that joins two terms only with a blank on both sides of it or on neither: one that
    // may open a number, the letter "x", the asterisk ("6*7"; "5*" alone is a footnote) and the
    // ASCII angle brackets ("x > 5"; "I <3 you" holds no comparison).
    bool spacedAlike = false;
    // An ASCII angle bracket, which also writes markup and quotes ("<b>", "> quoted"): a sign of
    // comparison only with a number on one side of it at least.
    bool angle = false;
    // The asterisk, which writes a product, never the sides of what is measured ("2 * 10 mm").
    bool asterisk = false;
    // A sign of comparison that may stand with no term before it, a bound ("≥ 18", "≤ 3 kg"):
    // one no other text writes.
    bool bound = false;
};

std::optional<OperationSign> operationSignAt(const ScannedText& text, std::size_t offset) {
    const Character sign = text.at(offset);
    OperationSign found{.operation = Operation::plus, .end = offset + sign.length};
    switch (sign.scalar) {
        case U'+':
        case fullWidthPlus:
            found.mayOpenNumber = true;
            found.spacedAlike = true;
            return found;
        case minusSign:
            found.operation = Operation::minus;
            found.mayOpenNumber = true;
            found.spacedAlike = true;
            return found;
        case U'-':
        case fullWidthHyphen:
            found.operation = Operation::minus;
            found.mayOpenNumber = true;
            found.spacedAlike = true;
            found.onlyInEquation = true;
            return found;
        case multiplicationSign:
        case dotOperator:
            found.operation = Operation::times;
            return found;
        case U'*':
            found.operation = Operation::times;
            found.spacedAlike = true;
            found.asterisk = true;
            return found;
        case U'x':
            found.operation = Operation::times;
            found.letter = true;
            found.spacedAlike = true;
            return found;
        case divisionSign:
            found.operation = Operation::dividedBy;
            return found;
        case U'=':
        case fullWidthEquals:
            found.operation = Operation::equals;
            return found;
        case plusMinusSign:
            found.operation = Operation::plusOrMinus;
            found.mayOpenNumber = true;
            found.spacedAlike = true;
            return found;
        case U'>':
        case U'<':
            found.angle = true;
            found.spacedAlike = true;
            found.operation = sign.scalar == U'>' ? Operation::greaterThan : Operation::lessThan;
            return found;
        case fullWidthGreaterThan:
            found.operation = Operation::greaterThan;
            return found;
        case fullWidthLessThan:
            found.operation = Operation::lessThan;
            return found;
        case greaterThanOrEqualSign:
        case greaterThanOverEqualSign:
        case slantedGreaterThanOrEqualSign:
            found.operation = Operation::greaterThanOrEqual;
            found.bound = true;
            return found;
        case lessThanOrEqualSign:
        case lessThanOverEqualSign:
        case slantedLessThanOrEqualSign:
            found.operation = Operation::lessThanOrEqual;
            found.bound = true;
            return found;
        case notEqualSign:
            found.operation = Operation::notEqual;
            return found;
        case divideVerbFirst:
            if (!text.view().substr(offset).starts_with(divideVerb)) {
                return std::nullopt;
            }
            found.operation = Operation::dividedBy;
            found.end = offset + divideVerb.size();
            return found;
        default:
            return std::nullopt;
    }
}

bool isASCIILetter(char32_t scalar) {
    return (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z');
}

bool isLetterOrDigit(std::optional<char32_t> scalar) {
    return scalar && (isAlphabetLetter(*scalar) || digitValue(*scalar).has_value());
}

// Whether a letter that stands for a number ends at the offset: one ASCII letter with no letter
// or digit before it ("x" of "x + 2"; not "max + 2").
bool letterEndsAt(const ScannedText& text, std::size_t offset) {
    const auto letter = text.before(offset);
    return letter && isASCIILetter(*letter) && !isLetterOrDigit(text.before(offset - 1));
}

// Whether a character may stand before a letter that stands for a number and opens an equation:
// none, white space or an opening bracket ("If N=1", "(n=2 or 3)"; not "?t=240636", "$x=", "*.c="),
// and in writing without blanks between words an ideograph, a kana or East Asian punctuation,
// which end the word before as a blank does ("若x>5", "好。y = 2x + 1", "ならばx=3").
bool opensWord(std::optional<char32_t> before) {
    if (!before) {
        return true;
    }
    switch (*before) {
        case U'(':
        case U'[':
        case U'{':
        case 0xFF01:  // full-width exclamation mark
        case 0xFF08:  // full-width opening parenthesis
        case 0xFF0C:  // full-width comma
        case 0xFF1A:  // full-width colon
        case 0xFF1B:  // full-width semicolon
        case 0xFF1F:  // full-width question mark
            return true;
        default:
            return isAmountBlank(*before) || isLineBreak(*before) || *before == U'\t' ||
                   isIdeographOrKana(*before) || (*before >= 0x3000 && *before <= 0x303F);
    }
}

// Whether a sign of arithmetic stands right before the offset, past one blank: the term there
// goes on with the terms before it, from the first of which its expression was looked for ("1-1-1"
// is looked through once, from its first term). The letter "x" is such a sign after a digit, and
// an angle bracket after what may end a term, a digit, a letter alone or a closing bracket: after
// anything else it is markup or a quote's mark ("<td>5 + 3 = 8", "> 5 + 3 = 8", "-> 2 + 2 = 4").
bool followsSign(const ScannedText& text, std::size_t offset) {
    auto before = text.before(offset);
    if (before && isAmountBlank(*before)) {
        offset = text.startBefore(offset);
        before = text.before(offset);
    }
    if (!before) {
        return false;
    }
    const std::size_t signStart = text.startBefore(offset);
    const auto sign = operationSignAt(text, signStart);
    if (!sign || (!sign->letter && !sign->angle)) {
        return sign.has_value();
    }
    std::size_t termEnd = signStart;
    auto beforeSign = text.before(termEnd);
    if (beforeSign && isAmountBlank(*beforeSign)) {
        termEnd = text.startBefore(termEnd);
        beforeSign = text.before(termEnd);
    }
    if (!beforeSign || digitValue(*beforeSign) || sign->letter) {
        return beforeSign && digitValue(*beforeSign).has_value();
    }
    return beforeSign == U')' ||
           (letterEndsAt(text, termEnd) && opensWord(text.before(text.startBefore(termEnd))));
}

// Whether a letter that stands for a number, past what `opensWord` allows before it, or a closing
// bracket, ends before the sign at the offset, past one blank; a letter that is itself no term
// after a sign, from whose expression the sign was looked at already ("1 + a + 1").
bool followsLetterOrBracket(const ScannedText& text, std::size_t offset) {
    // A digit, before most signs, is told from its byte.
    const std::string_view view = text.view();
    const std::size_t end = offset > 0 && view[offset - 1] == ' ' ? offset - 1 : offset;
    if (end > 0 && platform::text::isASCIIDigit(view[end - 1])) {
        return false;
    }
    // So is a letter inside a word of ASCII, before most hyphens of prose ("well-known").
    if (offset >= 2 && platform::text::isASCIILetter(view[offset - 1]) &&
        (platform::text::isASCIILetter(view[offset - 2]) ||
         platform::text::isASCIIDigit(view[offset - 2]))) {
        return false;
    }
    const auto before = text.before(offset);
    if (before && isAmountBlank(*before)) {
        offset = text.startBefore(offset);
    }
    if (text.before(offset) == U')') {
        return true;
    }
    if (!letterEndsAt(text, offset)) {
        return false;
    }
    const std::size_t letter = text.startBefore(offset);
    return opensWord(text.before(letter)) && !followsSign(text, letter);
}

// Whether the letter alone that a sign at the offset follows, past one blank, stands right after
// a digit, past one blank ("128 o < 128").
bool letterFollowsNumber(const ScannedText& text, std::size_t offset) {
    if (const auto before = text.before(offset); before && isAmountBlank(*before)) {
        offset = text.startBefore(offset);
    }
    if (!letterEndsAt(text, offset)) {
        return false;
    }
    std::size_t letter = text.startBefore(offset);
    if (const auto before = text.before(letter); before && isAmountBlank(*before)) {
        letter = text.startBefore(letter);
    }
    const auto beforeLetter = text.before(letter);
    return beforeLetter && digitValue(*beforeLetter).has_value();
}

// Whether the amount may be a term: a number as written, counted or measured, not one a rule
// made a code, a year, a date, a power, a Roman numeral or a look-alike.
bool mayBeOperand(const Amount& amount) {
    return amount.quantity.style == NumeralStyle::plain && !amount.power && !amount.code &&
           !isZeroLed(amount) && !amount.twoDigitYear && !amount.markedDate &&
           !amount.romanNumeral && !amount.elidedCentury && !amount.rate;
}

// Whether the amount is zero ("0", "00", "0,0").
bool isZero(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return isAllZeros(quantity.whole) && isAllZeros(quantity.decimals.value_or("")) &&
           !quantity.fraction;
}

// A term as read: its operand, and where it ends past the unit's symbol or the letter after its
// number.
struct Term {
    Operand operand;
    std::size_t end = 0;
};

// Whether the letters are two or more of ASCII, as a unit's symbol is written ("mmHg").
bool isLetteredSymbol(std::string_view letters) {
    return letters.size() > 1 && std::ranges::all_of(letters, [](char letter) {
               return isASCIILetter(static_cast<unsigned char>(letter));
           });
}

// Where a term ends past its number, and the power raised after the number.
struct TermEnd {
    std::size_t end = 0;
    std::optional<Amount> exponent = std::nullopt;
};

// The power raised right after a number, from the offset: a whole number drawn raised, with a
// raised sign before it or none, and no digit after it ("²³" of "10²³", "⁻¹⁹" of "10⁻¹⁹").
std::optional<TermEnd> powerAfter(const ScannedText& text, std::size_t offset) {
    const char32_t first = text.scalarAt(offset);
    const auto raised =
        lookAlikeNumber(isRaisedSign(first) ? text.scalarAt(text.after(offset)) : first);
    if (!raised || raised->style != NumeralStyle::superscript) {
        return std::nullopt;
    }
    auto form = amountFormAt(text, offset);
    auto* power = form ? std::get_if<Amount>(&form->value) : nullptr;
    if (power == nullptr || text.hasDigitAt(form->end)) {
        return std::nullopt;
    }
    power->power = true;
    return TermEnd{.end = form->end, .exponent = std::move(*power)};
}

// Where the term of an amount whose form ends at `end` ends: past its unit's symbol, past a
// single letter glued after it, the letter it multiplies ("2x"), save an "x" before a digit, the
// times sign ("5x10"), or past the power raised after it ("10²³"); where `unitLetters`, before
// the letters of a unit the scanner knows no symbol of, glued after it, left as written
// ("≥140mmHg"). None where any other ending follows, where an "e" writes the exponent of a number
// in scientific notation ("12.34e-56"), or where the amount may be no term.
std::optional<TermEnd> termEnd(const ScannedText& text, const Amount& amount, std::size_t end,
                               bool unitLetters = false) {
    if (!mayBeOperand(amount)) {
        return std::nullopt;
    }
    if (const char32_t next = text.scalarAt(end); lookAlikeNumber(next) || isRaisedSign(next)) {
        return powerAfter(text, end);
    }
    // "5km": the letters of a unit's symbol glued to the number are its suffix too.
    if (amount.unitSymbol) {
        return TermEnd{.end = end + amount.unitSymbol->written.size()};
    }
    const std::string_view suffix = amount.suffix;
    if (suffix.empty() || (suffix == "x" && text.hasDigitAt(end + 1)) ||
        (unitLetters && isLetteredSymbol(suffix))) {
        return TermEnd{.end = end};
    }
    if (suffix.size() != 1 || !isASCIILetter(static_cast<unsigned char>(suffix[0]))) {
        return std::nullopt;
    }
    const char32_t afterLetter = text.scalarAt(end + 1);
    if ((suffix == "e" || suffix == "E") &&
        (afterLetter == U'-' || afterLetter == U'+' || digitValue(afterLetter))) {
        return std::nullopt;
    }
    return TermEnd{.end = end + 1};
}

// The term of the amount found from `start` to `end`, which ends where `termEnd` says.
Term termOf(Amount amount, std::size_t start, std::size_t end, TermEnd termEnd) {
    Term term;
    term.operand.start = start;
    term.operand.end = end;
    term.end = termEnd.end;
    if (termEnd.end == end + 1 && !amount.unitSymbol && !termEnd.exponent) {
        term.operand.letter = amount.suffix;
    }
    amount.suffix = {};
    term.operand.number = std::move(amount);
    term.operand.exponent = std::move(termEnd.exponent);
    return term;
}

// Whether the number from `start` to `end` stands whole as a term, where no rule before amounts
// takes it with what follows: no digit after it, nor a point, comma, slash, colon or blank and a
// digit ("3.53.5" is a sequence, "9:30" a clock time, "2 3" a list), nor a hyphen and a digit
// where they make a date or a telephone number ("2024-05-06", "555-1234"; "5-3=2" goes on).
bool standsWhole(const ScannedText& text, std::size_t start, std::size_t end) {
    if (text.hasDigitAt(end)) {
        return false;
    }
    const Character next = text.at(end);
    if (!text.hasDigitAt(end + next.length)) {
        return true;
    }
    switch (next.scalar) {
        case U'-':
        case fullWidthHyphen: {
            // The form found is the same whatever the scanner remembers of the numbers before.
            std::optional<CalledNumber> nothingRemembered;
            return !dateAt(text, start) && !telephoneAt(text, start, nothingRemembered);
        }
        case U'.':
        case U',':
        case U'/':
        case U':':
        case fullWidthColon:
            return false;
        default:
            return !isAmountBlank(next.scalar);
    }
}

// The sign of a number that a sign of arithmetic opening it writes ("-√3").
Sign signOf(Operation operation) {
    switch (operation) {
        case Operation::minus:
            return Sign::minus;
        case Operation::plusOrMinus:
            return Sign::plusOrMinus;
        default:
            return Sign::plus;
    }
}

// The term at the offset: a number with the root sign before it or not, the sign that opens a
// number before the root ("−√2"), or a letter that stands for a number; `unitLetters` as termEnd
// takes it.
std::optional<Term> termAt(const ScannedText& text, std::size_t offset, bool unitLetters = false) {
    std::size_t at = offset;
    Sign signBeforeRoot = Sign::none;
    if (const auto sign = operationSignAt(text, at);
        sign && sign->mayOpenNumber && text.scalarAt(sign->end) == rootSign) {
        signBeforeRoot = signOf(sign->operation);
        at = sign->end;
    }
    const bool squareRoot = text.scalarAt(at) == rootSign;
    if (squareRoot) {
        at = text.after(at);
    }
    if (auto form = amountFormAt(text, at)) {
        auto* amount = std::get_if<Amount>(&form->value);
        if (amount == nullptr || !standsWhole(text, at, form->end)) {
            return std::nullopt;
        }
        amount->unitSymbol = unitSymbolAfter(text, *amount, at, form->end);
        auto end = termEnd(text, *amount, form->end, unitLetters);
        if (!end) {
            return std::nullopt;
        }
        Term term = termOf(std::move(*amount), at, form->end, std::move(*end));
        term.operand.squareRoot = squareRoot;
        term.operand.signBeforeRoot = signBeforeRoot;
        return term;
    }
    const std::size_t letterEnd = at + 1;
    if (squareRoot || !isASCIILetter(text.scalarAt(at)) || !letterEndsAt(text, letterEnd) ||
        isLetterOrDigit(text.scalarAt(letterEnd))) {
        return std::nullopt;
    }
    Term term;
    term.operand.letter = text.view().substr(at, 1);
    term.operand.start = at;
    term.operand.end = letterEnd;
    term.end = letterEnd;
    return term;
}

// Where ASCII digits and the points and commas among them end from the offset ("3,5", "1.5"),
// the offset itself where none stands there.
std::size_t digitsEnd(const ScannedText& text, std::size_t offset) {
    const std::string_view view = text.view();
    while (offset < view.size() && ((view[offset] >= '0' && view[offset] <= '9') ||
                                    view[offset] == '.' || view[offset] == ',')) {
        ++offset;
    }
    return offset;
}

// Whether a sign of arithmetic stands at the offset, past one blank: a first look before the
// terms around it are read.
bool signFollows(const ScannedText& text, std::size_t offset) {
    return operationSignAt(text, offset + text.blankLengthAt(offset)).has_value();
}

// A sign of arithmetic and the term after it.
struct SignedTerm {
    OperationSign sign;
    Term term;
};

// The sign and term after the term `last`, which ends at `lastEnd`; none where none stands there.
std::optional<SignedTerm> signedTermAfter(const ScannedText& text, const Operand& last,
                                          std::size_t lastEnd) {
    const std::size_t blankBefore = text.blankLengthAt(lastEnd);
    const auto sign = operationSignAt(text, lastEnd + blankBefore);
    if (!sign) {
        return std::nullopt;
    }
    const std::size_t blankAfter = text.blankLengthAt(sign->end);
    if (sign->spacedAlike && (blankBefore == 0) != (blankAfter == 0)) {
        return std::nullopt;
    }
    // "0x1F" is a hexadecimal number and "680x0" a name: no side of a thing measured is zero.
    if (sign->letter && (!last.number || !last.letter.empty() ||
                         !text.hasDigitAt(sign->end + blankAfter) || isZero(*last.number))) {
        return std::nullopt;
    }
    auto term = termAt(text, sign->end + blankAfter);
    if (!term || (sign->letter && isZero(*term->operand.number)) ||
        (sign->angle && !last.number && !term->operand.number)) {
        return std::nullopt;
    }
    term->operand.operation = sign->operation;
    return SignedTerm{.sign = *sign, .term = std::move(*term)};
}

// Whether only an equation allows the term: after a hyphen or an asterisk, or with a letter.
bool onlyInEquation(const OperationSign& sign, const Operand& operand) {
    return sign.onlyInEquation || !operand.letter.empty();
}

// Whether an equals sign or a sign of comparison stands among the signs that go on from the term
// `last`, which ends at `lastEnd`, looked for without keeping the terms.
bool equationAhead(const ScannedText& text, Operand last, std::size_t lastEnd) {
    while (auto next = signedTermAfter(text, last, lastEnd)) {
        if (relates(next->sign.operation)) {
            return true;
        }
        last = std::move(next->term.operand);
        lastEnd = next->term.end;
    }
    return false;
}

// The terms of an expression read so far, from where it starts.
struct Terms {
    std::size_t start = 0;
    std::vector<Operand> operands = {};
    // Where each term ends.
    std::vector<std::size_t> ends = {};
    // Whether an equals sign or a sign of comparison stands among them, or further among the signs
    // that go on from them: an equation or an inequality.
    bool equation = false;
    // Whether a times sign among them is written as the letter "x", or as the asterisk.
    bool letterTimes = false;
    bool asteriskTimes = false;
    // Whether every sign among them is one no other text writes ("≤", "≧": OperationSign::bound),
    // which compares letters alone too ("x≦y").
    bool onlySignsOfMathematics = true;
};

void noteTerm(Terms& terms, Term term) {
    terms.equation = terms.equation || (term.operand.operation && relates(*term.operand.operation));
    terms.operands.push_back(std::move(term.operand));
    terms.ends.push_back(term.end);
}

// Whether the expression may take a term only an equation allows, which ends at `end`: where an
// equals sign is read already or found further on.
bool mayTakeTermOnlyInEquation(const ScannedText& text, Terms& terms, const Operand& operand,
                               std::size_t end) {
    terms.equation = terms.equation || equationAhead(text, operand, end);
    return terms.equation;
}

// Reads a sign of arithmetic and a term after the last term, as long as they stand there, and
// those only an equation allows only in one.
void readTerms(const ScannedText& text, Terms& terms) {
    while (auto next = signedTermAfter(text, terms.operands.back(), terms.ends.back())) {
        if (onlyInEquation(next->sign, next->term.operand) &&
            !mayTakeTermOnlyInEquation(text, terms, next->term.operand, next->term.end)) {
            return;
        }
        terms.letterTimes = terms.letterTimes || next->sign.letter;
        terms.asteriskTimes = terms.asteriskTimes || next->sign.asterisk;
        terms.onlySignsOfMathematics = terms.onlySignsOfMathematics && next->sign.bound;
        noteTerm(terms, std::move(next->term));
    }
}

// Whether the terms are the sides of what is measured: products alone with no equation, written
// with the letter "x" or with a unit on a side ("5 x 10", "1920x1080", "5 × 10 cm", "360° × 180°";
// "10×1024" is a product), none with the asterisk ("2 * 10 mm" is a product), and no side raised
// to a power ("1.79 x 10^12" and "6.02 x 10²³" are numbers written in scientific notation).
bool areSides(const ScannedText& text, const Terms& terms) {
    const auto& operands = terms.operands;
    const bool productsOnly =
        !terms.equation && std::ranges::all_of(operands, [](const Operand& operand) {
            return operand.number.has_value() && operand.letter.empty() && !operand.squareRoot &&
                   (!operand.operation || operand.operation == Operation::times);
        });
    const bool measured = std::ranges::any_of(operands, [](const Operand& operand) {
        return operand.number &&
               (operand.number->unit != Unit::none || operand.number->unitSymbol.has_value());
    });
    const bool raised =
        std::ranges::any_of(terms.ends,
                            [&text](std::size_t end) { return text.scalarAt(end) == U'^'; }) ||
        std::ranges::any_of(operands,
                            [](const Operand& operand) { return operand.exponent.has_value(); });
    return productsOnly && (terms.letterTimes || measured) && !raised && !terms.asteriskTimes;
}

// The expression of the terms read; none for a single term but a root or one after its sign, and
// none without a number ("A = B", "g=w") save letters compared by signs no other text writes, after
// the letter the first sign opens on ("x≦y", "a ≥ b ≥ c").
std::optional<NumberForm> expressionOf(const ScannedText& text, Terms terms, bool opensWithSign) {
    auto& operands = terms.operands;
    const bool lettersCompared = opensWithSign && terms.onlySignsOfMathematics;
    if ((operands.size() == 1 && !operands.front().squareRoot && !opensWithSign) ||
        (!lettersCompared && std::ranges::none_of(operands, [](const Operand& operand) {
            return operand.number.has_value();
        }))) {
        return std::nullopt;
    }
    if (areSides(text, terms)) {
        for (Operand& operand : operands) {
            if (operand.operation) {
                operand.operation = Operation::by;
            }
        }
    }
    const std::size_t end = terms.ends.back();
    return formOf(terms.start, end, Expression{std::move(operands)});
}

// Whether the sign at the offset is an ASCII angle bracket with a blank on each side of it, after
// a word of two letters or more of an alphabet, all in lower case: a bound on the number after
// it, as the sentence the word runs in says it ("The error stayed < 2%"). A letter alone is a
// term ("x > 5") or a word between two («sea >128 o < 128»), and after a capital the sign may
// stand in a label, a heading or a menu's path ("Ages > 18", "File > 2 Recent").
bool comparesAfterWord(const ScannedText& text, std::size_t offset, const OperationSign& sign,
                       std::size_t blankAfter) {
    const auto blank = text.before(offset);
    if (!sign.angle || blankAfter == 0 || !blank || !isAmountBlank(*blank)) {
        return false;
    }
    const std::string_view word = letterWordBefore(text.view(), text.startBefore(offset)).word;
    if (word.empty() || characterAt(word, 0).length >= word.size()) {
        return false;
    }
    for (std::size_t at = 0; at < word.size();) {
        const Character letter = characterAt(word, at);
        if (!isAlphabetLetter(letter.scalar) ||
            platform::text::hasUppercaseProperty(letter.scalar)) {
            return false;
        }
        at += std::max<std::size_t>(letter.length, 1);
    }
    return true;
}

// A bound alone at a sign of comparison that may stand with no term before it, after anything but
// a digit (a letter alone or a closing bracket makes an inequality, looked for before): the sign
// and the number after it, past one blank, with the letters of a unit glued after it left as
// written ("Ages ≥ 18", "(≤ 3 kg)", "血压≥140mmHg"); none after a number some other form took
// ("2024-05-06 ≥ 5").
std::optional<NumberForm> boundAt(const ScannedText& text, std::size_t offset,
                                  const OperationSign& sign, std::size_t firstStart) {
    auto before = text.before(offset);
    if (before && isAmountBlank(*before)) {
        before = text.before(text.startBefore(offset));
    }
    if (before && digitValue(*before)) {
        return std::nullopt;
    }
    auto first = termAt(text, firstStart, true);
    if (!first || !first->operand.number) {
        return std::nullopt;
    }
    first->operand.operation = sign.operation;
    const std::size_t end = first->end;
    return formOf(offset, end, Expression{.operands = {std::move(first->operand)}, .bound = true});
}

}  // namespace
}  // namespace arithmetic_scanning

bool letterTermEndsAt(const ScannedText& text, std::size_t offset) {
    using namespace arithmetic_scanning;
    return letterEndsAt(text, offset) && opensWord(text.before(text.startBefore(offset)));
}

std::optional<NumberForm> expressionFromAmount(const ScannedText& text, const NumberForm& form,
                                               const Amount& amount) {
    using namespace arithmetic_scanning;
    if (followsSign(text, form.start)) {
        return std::nullopt;
    }
    auto firstEnd = termEnd(text, amount, form.end);
    if (!firstEnd || !signFollows(text, firstEnd->end)) {
        return std::nullopt;
    }
    Terms terms{.start = form.start};
    Term first = termOf(amount, form.start, form.end, std::move(*firstEnd));
    if (!first.operand.letter.empty() &&
        !mayTakeTermOnlyInEquation(text, terms, first.operand, first.end)) {
        return std::nullopt;
    }
    noteTerm(terms, std::move(first));
    readTerms(text, terms);
    return expressionOf(text, std::move(terms), false);
}

std::optional<NumberForm> expressionAt(const ScannedText& text, std::size_t offset) {
    using namespace arithmetic_scanning;
    Terms terms{.start = offset};
    const auto sign = operationSignAt(text, offset);
    // A sign that opens a number opens the root right after it ("-√3").
    const bool signedRoot = sign && sign->mayOpenNumber && text.scalarAt(sign->end) == rootSign &&
                            opensNumberAfter(text.before(offset));
    if (signedRoot || text.scalarAt(offset) == rootSign) {
        auto root = termAt(text, offset);
        if (!root) {
            return std::nullopt;
        }
        noteTerm(terms, std::move(*root));
        // A root after a sign of arithmetic is a term of the expression before it, read on its
        // own where that expression ended before it ("2 - √4").
        if (!followsSign(text, offset)) {
            readTerms(text, terms);
        }
        return expressionOf(text, std::move(terms), false);
    }
    if (!sign || sign->letter) {
        return std::nullopt;
    }
    const std::size_t blankAfter = text.blankLengthAt(sign->end);
    const std::size_t firstStart = sign->end + blankAfter;
    if (!followsLetterOrBracket(text, offset)) {
        return sign->bound || (sign->angle && comparesAfterWord(text, offset, *sign, blankAfter))
                   ? boundAt(text, offset, *sign, firstStart)
                   : std::nullopt;
    }
    // "I <3 you": an angle bracket joins terms with as many blanks on each side of it.
    const auto before = text.before(offset);
    if (sign->angle && (before && isAmountBlank(*before)) != (blankAfter > 0)) {
        return std::nullopt;
    }
    const bool relation = relates(sign->operation);
    // A letter right after a number, past one blank, is a word between two terms rather than a
    // term compared («sea >128 o < 128»: the «o» is "or").
    if (relation && sign->operation != Operation::equals && letterFollowsNumber(text, offset)) {
        return std::nullopt;
    }
    // Only an equation or an inequality opens at its sign: past the number after a sign that
    // relates no sides, another sign must follow ("x + 2 = 5"; "y −3,5 a las" is no equation),
    // looked for before the terms are read.
    if (!relation && !signFollows(text, digitsEnd(text, firstStart))) {
        return std::nullopt;
    }
    auto first = termAt(text, firstStart);
    if (!first || (sign->angle && !first->operand.number)) {
        return std::nullopt;
    }
    first->operand.operation = sign->operation;
    if (!relation && !mayTakeTermOnlyInEquation(text, terms, first->operand, first->end)) {
        return std::nullopt;
    }
    terms.onlySignsOfMathematics = sign->bound;
    noteTerm(terms, std::move(*first));
    readTerms(text, terms);
    return expressionOf(text, std::move(terms), true);
}

}  // namespace sonavex::Numbers

#include "Sonavex/TTS/Shared/EnglishAmountReading.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/Shared/EnglishTextScanning.h"

namespace sonavex::EnglishTextNormalizer {

namespace {

namespace text = platform::text;
using namespace detail;

// The blanks that may stand between an amount and its sign, and between digit groups: the
// space, the no-break space, the figure space, the thin space and the narrow no-break space.
bool isAmountBlank(char32_t scalar) {
    return scalar == U' ' || scalar == 0xA0 || scalar == 0x2007 || scalar == 0x2009 ||
           scalar == 0x202F;
}

// The length of an amount blank at the offset; none for anything else.
std::size_t blankLengthAt(std::string_view source, std::size_t offset) {
    if (offset >= source.size()) {
        return 0;
    }
    const Character character = characterAt(source, offset);
    return isAmountBlank(character.scalar) ? character.length : 0;
}

struct Currency {
    std::string_view one;
    std::string_view many;
    // The minor unit, read from two digits after the point; empty where the amount has none.
    std::string_view minorOne;
    std::string_view minorMany;
};

constexpr Currency dollar{"dollar", "dollars", "cent", "cents"};
constexpr Currency euro{"euro", "euros", "cent", "cents"};
constexpr Currency pound{"pound", "pounds", "penny", "pence"};
constexpr Currency yen{"yen", "yen", "", ""};
constexpr Currency cent{"cent", "cents", "", ""};

// The currency of a sign written before an amount ($5, €5) or after one (5 €, 50¢).
const Currency* currencyOf(char32_t scalar, bool before) {
    switch (scalar) {
        case U'$':
        case 0xFF04:  // full-width dollar
            return &dollar;
        case 0x20AC:
            return &euro;
        case 0xA3:
        case 0xFFE1:  // full-width pound
            return &pound;
        case 0xA5:
        case 0xFFE5:  // full-width yen
            return &yen;
        case 0xA2:
        case 0xFFE0:  // full-width cent
            return before ? nullptr : &cent;
        default:
            return nullptr;
    }
}

bool isPercentSign(char32_t scalar) {
    return scalar == U'%' || scalar == 0xFF05;
}

struct VulgarFraction {
    char32_t scalar;
    int numerator;
    int denominator;
};

constexpr std::array<VulgarFraction, 19> vulgarFractions = {{
    {0xBC, 1, 4},    {0xBD, 1, 2},   {0xBE, 3, 4},   {0x2150, 1, 7}, {0x2151, 1, 9},
    {0x2152, 1, 10}, {0x2153, 1, 3}, {0x2154, 2, 3}, {0x2155, 1, 5}, {0x2156, 2, 5},
    {0x2157, 3, 5},  {0x2158, 4, 5}, {0x2159, 1, 6}, {0x215A, 5, 6}, {0x215B, 1, 8},
    {0x215C, 3, 8},  {0x215D, 5, 8}, {0x215E, 7, 8}, {0x2189, 0, 3},
}};

const VulgarFraction* vulgarFractionOf(char32_t scalar) {
    const auto* found = std::ranges::find(vulgarFractions, scalar, &VulgarFraction::scalar);
    return found == vulgarFractions.end() ? nullptr : found;
}

constexpr char32_t fractionSlash = 0x2044;
constexpr char32_t minusSign = 0x2212;
constexpr char32_t fullWidthHyphenMinus = 0xFF0D;

// The names of the parts of a whole up to tenths, one and many.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> partNames = {{
    {"half", "halves"},
    {"third", "thirds"},
    {"quarter", "quarters"},
    {"fifth", "fifths"},
    {"sixth", "sixths"},
    {"seventh", "sevenths"},
    {"eighth", "eighths"},
    {"ninth", "ninths"},
    {"tenth", "tenths"},
}};

// "one half", "three quarters", "five sixteenths"; after a whole number a single part is "a
// half", "an eighth" ("one and a half").
std::string fractionWords(std::int64_t numerator, std::int64_t denominator, bool afterWhole) {
    std::string one;
    std::string many;
    if (denominator <= 10) {
        const auto& names = partNames[static_cast<std::size_t>(denominator - 2)];
        one = names.first;
        many = names.second;
        if (afterWhole && numerator == 1) {
            return (one.front() == 'e' ? "an " : "a ") + one;
        }
    } else {
        one = hyphensToSpaces(interpret(std::to_string(denominator), "ordinal"));
        many = one + "s";
    }
    return integerWords(std::to_string(numerator)) + " " + (numerator == 1 ? one : many);
}

// A number as written: digits of any script (kept as ASCII digits) with digit-group commas or
// blanks, and a point with digits after it. The integer part may be empty (".5").
struct Numeral {
    std::string integer;
    std::string fraction;
    bool hasPoint = false;
    bool blankGrouped = false;
    // Where the first run of digits ends, and the whole.
    std::size_t leadEnd = 0;
    std::size_t end = 0;
};

// The numeral at the offset (a digit, or a point before a digit). Blank-separated groups are
// taken only where `blankGroups` allows and no further number follows the last group after a
// blank ("555 123 4567" is a list of numbers, not one).
Numeral numeralAt(std::string_view source, std::size_t offset, bool blankGroups) {
    Numeral numeral;
    std::size_t end = appendDigits(source, offset, numeral.integer);
    numeral.leadEnd = end;
    if (!numeral.integer.empty() && numeral.integer.size() <= 3 && numeral.integer.front() != '0') {
        while (end < source.size() && source[end] == ',') {
            const auto groupEnd = groupAfter(source, end, 1, numeral.integer);
            if (!groupEnd) {
                break;
            }
            end = *groupEnd;
        }
        if (end == numeral.leadEnd && blankGroups) {
            std::string grouped = numeral.integer;
            std::size_t groupedEnd = end;
            while (const std::size_t blank = blankLengthAt(source, groupedEnd)) {
                const auto groupEnd = groupAfter(source, groupedEnd, blank, grouped);
                if (!groupEnd) {
                    break;
                }
                groupedEnd = *groupEnd;
            }
            const std::size_t blank = blankLengthAt(source, groupedEnd);
            const bool listFollows = blank > 0 && digitAt(source, groupedEnd + blank);
            if (groupedEnd != end && !listFollows) {
                numeral.integer = std::move(grouped);
                numeral.blankGrouped = true;
                end = groupedEnd;
            }
        }
    }
    if (end < source.size() && source[end] == '.' && digitAt(source, end + 1)) {
        numeral.hasPoint = true;
        end = appendDigits(source, end + 1, numeral.fraction);
    }
    numeral.end = end;
    return numeral;
}

bool isPlainInteger(const Numeral& numeral) {
    return !numeral.integer.empty() && !numeral.hasPoint && numeral.end == numeral.leadEnd;
}

// "1", "01": a count of one, which takes the singular.
bool isOne(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first != std::string_view::npos && digits.substr(first) == "1";
}

bool isAllZeros(std::string_view digits) {
    return digits.find_first_not_of('0') == std::string_view::npos;
}

// The integer part's words, then " point " and one word per digit after the point.
std::string numeralWords(const Numeral& numeral) {
    std::string words = numeral.integer.empty() ? std::string() : integerWords(numeral.integer);
    if (numeral.hasPoint) {
        words += (words.empty() ? "point " : " point ") + interpret(numeral.fraction, "digits");
    }
    return words;
}

// Whether a number ending at the offset stands on its own on the right, by the guards of the
// numeric rewrites: no letter or digit of ASCII, no ".", "," or ":" before a digit.
bool endsAlone(std::string_view source, std::size_t offset) {
    if (offset >= source.size()) {
        return true;
    }
    const char byte = source[offset];
    if (text::isASCIILetter(byte) || text::isASCIIDigit(byte) || digitAt(source, offset)) {
        return false;
    }
    return std::string_view(".,:").find(byte) == std::string_view::npos ||
           !digitAt(source, offset + 1);
}

// How a number stands on its left: free; after a letter of another script, which a blank
// parts from the words; or held by an ASCII letter, a digit, ".", "," or ":", which make it
// part of something else ("A4", "1.2.3", "3:30").
enum class LeftSide { free, otherScriptLetter, held };

LeftSide leftSideAt(std::string_view source, std::size_t offset) {
    const auto before = scalarBefore(source, offset);
    if (!before) {
        return LeftSide::free;
    }
    if (*before < 0x80) {
        const char byte = static_cast<char>(*before);
        return text::isASCIILetter(byte) || text::isASCIIDigit(byte) ||
                       std::string_view(".,:").find(byte) != std::string_view::npos
                   ? LeftSide::held
                   : LeftSide::free;
    }
    if (isDigitScalar(*before)) {
        return LeftSide::held;
    }
    return text::isLetter(*before) ? LeftSide::otherScriptLetter : LeftSide::free;
}

// What is read at an offset: the words and where the reading ends.
struct Reading {
    std::string words;
    std::size_t end;
};

// An amount of money: with two digits after the point the minor unit is read ("three pounds
// and twenty pence", "fifty cents"); otherwise the number and the unit, singular for exactly
// one ("one dollar", "one point five dollars").
std::string moneyWords(const Numeral& numeral, const Currency& currency) {
    if (!currency.minorOne.empty() && numeral.hasPoint && numeral.fraction.size() == 2) {
        const bool noMinor = isAllZeros(numeral.fraction);
        const std::string minor =
            integerWords(numeral.fraction) + " " +
            std::string(isOne(numeral.fraction) ? currency.minorOne : currency.minorMany);
        if (isAllZeros(numeral.integer)) {
            return noMinor ? "zero " + std::string(currency.many) : minor;
        }
        std::string major = integerWords(numeral.integer) + " " +
                            std::string(isOne(numeral.integer) ? currency.one : currency.many);
        return noMinor ? major : major + " and " + minor;
    }
    const bool single = !numeral.hasPoint && isOne(numeral.integer);
    return numeralWords(numeral) + " " + std::string(single ? currency.one : currency.many);
}

// A quantity: a numeral, a vulgar fraction, or a whole number and a fraction ("1½", "2 ¾",
// "1 1⁄2"), or a fraction written with the fraction slash ("3⁄4"). The words of a fraction are
// made as it is found; a numeral's only when it is read (`quantityWords`), since most are left
// to the numeric rewrites.
struct Quantity {
    Numeral numeral;
    std::string fractionWords;
    bool isNumeral = true;
    std::size_t end = 0;
};

std::string quantityWords(const Quantity& quantity) {
    return quantity.isNumeral ? numeralWords(quantity.numeral) : quantity.fractionWords;
}

// A fraction at the offset: a vulgar fraction, or digits, the fraction slash and digits (a
// denominator from 2 to 999999). Its numerator and denominator and where it ends.
struct FractionForm {
    std::int64_t numerator;
    std::int64_t denominator;
    std::size_t end;
};

std::optional<FractionForm> slashFractionAfter(std::string_view source, const Numeral& numerator) {
    if (!isPlainInteger(numerator) || numerator.integer.size() > 6 ||
        scalarAt(source, numerator.end) != fractionSlash) {
        return std::nullopt;
    }
    std::string denominator;
    const std::size_t end = appendDigits(
        source, numerator.end + characterAt(source, numerator.end).length, denominator);
    const auto numeratorValue = text::wholeNumber<std::int64_t>(numerator.integer);
    const auto denominatorValue = text::wholeNumber<std::int64_t>(denominator);
    if (denominator.empty() || denominator.size() > 6 || !numeratorValue || !denominatorValue ||
        *denominatorValue < 2) {
        return std::nullopt;
    }
    return FractionForm{*numeratorValue, *denominatorValue, end};
}

std::optional<FractionForm> fractionAt(std::string_view source, std::size_t offset) {
    if (offset >= source.size()) {
        return std::nullopt;
    }
    const Character character = characterAt(source, offset);
    if (const VulgarFraction* vulgar = vulgarFractionOf(character.scalar)) {
        return FractionForm{vulgar->numerator, vulgar->denominator, offset + character.length};
    }
    if (!digitAt(source, offset)) {
        return std::nullopt;
    }
    return slashFractionAfter(source, numeralAt(source, offset, false));
}

Quantity quantityAt(std::string_view source, std::size_t offset, bool blankGroups) {
    Quantity quantity;
    if (const auto vulgar = scalarAt(source, offset); vulgar && vulgarFractionOf(*vulgar)) {
        const auto fraction = fractionAt(source, offset);
        quantity.fractionWords = fractionWords(fraction->numerator, fraction->denominator, false);
        quantity.isNumeral = false;
        quantity.end = fraction->end;
        return quantity;
    }
    quantity.numeral = numeralAt(source, offset, blankGroups);
    quantity.end = quantity.numeral.end;
    if (isPlainInteger(quantity.numeral)) {
        if (const auto slashed = slashFractionAfter(source, quantity.numeral)) {
            quantity.fractionWords = fractionWords(slashed->numerator, slashed->denominator, false);
            quantity.isNumeral = false;
            quantity.end = slashed->end;
            return quantity;
        }
        // A fraction right after the whole number (no digit can follow it there), or after
        // one blank.
        std::optional<FractionForm> fraction = fractionAt(source, quantity.end);
        if (const std::size_t blank = blankLengthAt(source, quantity.end); !fraction && blank) {
            fraction = fractionAt(source, quantity.end + blank);
        }
        if (fraction) {
            quantity.fractionWords =
                integerWords(quantity.numeral.integer) + " and " +
                fractionWords(fraction->numerator, fraction->denominator, true);
            quantity.isNumeral = false;
            quantity.end = fraction->end;
            return quantity;
        }
    }
    return quantity;
}

// A percent sign or a currency sign after a quantity, right after it or after one blank, with
// no digit after the sign: the quantity read with "percent" or as money.
std::optional<Reading> signAfter(std::string_view source, const Quantity& quantity) {
    std::size_t offset = quantity.end;
    offset += blankLengthAt(source, offset);
    if (offset >= source.size()) {
        return std::nullopt;
    }
    const Character sign = characterAt(source, offset);
    const std::size_t end = offset + sign.length;
    if (digitAt(source, end)) {
        return std::nullopt;
    }
    if (isPercentSign(sign.scalar)) {
        return Reading{quantityWords(quantity) + " percent", end};
    }
    if (const Currency* currency = currencyOf(sign.scalar, false)) {
        return Reading{quantity.isNumeral
                           ? moneyWords(quantity.numeral, *currency)
                           : quantity.fractionWords + " " + std::string(currency->many),
                       end};
    }
    return std::nullopt;
}

// The ASCII word of up to 12 letters after one blank at the offset, lower-cased, when no
// letter follows it; its end.
std::optional<std::pair<std::string, std::size_t>> wordAfterBlank(std::string_view source,
                                                                  std::size_t offset) {
    const std::size_t blank = blankLengthAt(source, offset);
    if (blank == 0) {
        return std::nullopt;
    }
    std::size_t end = offset + blank;
    std::string word;
    while (end < source.size() && text::isASCIILetter(source[end]) && word.size() <= 12) {
        word += static_cast<char>(source[end] | 0x20);
        ++end;
    }
    if (word.empty() || word.size() > 12 || isLetterAt(source, end)) {
        return std::nullopt;
    }
    return std::pair(std::move(word), end);
}

// Words after a four-digit number that make it an amount, not a year: "1000 dollars", "a 2000
// mile drive". The singular only where it never follows a year ("year", "day" may).
bool isUnitWord(std::string_view word) {
    static constexpr std::array<std::string_view, 48> units = {
        "dollars",   "dollar",  "euros",   "euro",      "pounds",     "pound",     "pence",
        "cents",     "yen",     "yuan",    "rupees",    "rupee",      "francs",    "pesos",
        "bucks",     "percent", "miles",   "mile",      "kilometers", "kilometer", "kilometres",
        "kilometre", "km",      "meters",  "meter",     "metres",     "metre",     "feet",
        "foot",      "yards",   "inches",  "kilograms", "kg",         "grams",     "calories",
        "kcal",      "liters",  "litres",  "ml",        "mph",        "degrees",   "years",
        "days",      "hours",   "minutes", "seconds",   "words",      "pages"};
    return std::ranges::find(units, word) != units.end();
}

// Whether the word "in" and a blank come right before the offset: "in 1990 dollars" names the
// dollars of a year.
bool followsIn(std::string_view source, std::size_t offset) {
    if (offset < 3 || source[offset - 1] != ' ' ||
        text::lowercasedASCII(source.substr(offset - 3, 2)) != "in") {
        return false;
    }
    return offset == 3 || !text::isASCIILetter(source[offset - 4]);
}

bool isScaleWord(std::string_view word) {
    return word == "thousand" || word == "million" || word == "billion" || word == "trillion";
}

// Money with its sign first ("$5", "€ 5", "$1,000.50", "$5 million"); the offset is past the
// sign.
std::optional<Reading> moneyAfterSign(std::string_view source, std::size_t offset,
                                      const Currency& currency) {
    offset += blankLengthAt(source, offset);
    const bool startsNumber =
        digitAt(source, offset) ||
        (offset < source.size() && source[offset] == '.' && digitAt(source, offset + 1));
    if (!startsNumber) {
        return std::nullopt;
    }
    const Numeral numeral = numeralAt(source, offset, true);
    if (const auto scale = wordAfterBlank(source, numeral.end);
        scale && isScaleWord(scale->first)) {
        return Reading{
            numeralWords(numeral) + " " + scale->first + " " + std::string(currency.many),
            scale->second};
    }
    if (!endsAlone(source, numeral.end)) {
        return std::nullopt;
    }
    return Reading{moneyWords(numeral, currency), numeral.end};
}

// A clock time without a.m. or p.m. ("9:00", "10:05", "18:30") at a numeral of one or two
// digits: "nine o'clock", "ten oh five"; a 24-hour time "eighteen thirty", "eighteen hundred".
// A time the meridiem rewrite reads is left to it, so that its words stay as they are.
enum class ClockTime { none, meridiem };

std::variant<ClockTime, Reading> clockTimeAt(std::string_view source, const Numeral& hour) {
    if (!isPlainInteger(hour) || hour.integer.size() > 2 || hour.end >= source.size() ||
        source[hour.end] != ':') {
        return ClockTime::none;
    }
    std::string minutes;
    const std::size_t end = appendDigits(source, hour.end + 1, minutes);
    const auto hourValue = text::wholeNumber<std::int64_t>(hour.integer);
    const auto minuteValue = text::wholeNumber<std::int64_t>(minutes);
    if (minutes.size() != 2 || !hourValue || !minuteValue || *hourValue > 23 || *minuteValue > 59) {
        return ClockTime::none;
    }
    std::size_t after = end;
    while (after < source.size()) {
        const Character character = characterAt(source, after);
        if (!text::isWhiteSpace(character.scalar)) {
            break;
        }
        after += character.length;
    }
    const bool meridiemHour = hour.integer.front() != '0' && *hourValue >= 1 && *hourValue <= 12;
    if (meridiemHour && after < source.size() &&
        std::string_view("AaPp").find(source[after]) != std::string_view::npos) {
        const std::string_view rest = source.substr(after + 1);
        std::size_t marker = 0;
        if (rest.starts_with('M') || rest.starts_with('m')) {
            marker = 1;
        } else if (rest.size() >= 2 && rest[0] == '.' && (rest[1] == 'M' || rest[1] == 'm')) {
            marker = rest.size() > 2 && rest[2] == '.' ? 3 : 2;
        }
        if (marker > 0 && !(marker < rest.size() && text::isASCIILetter(rest[marker]))) {
            return ClockTime::meridiem;
        }
    }
    if (!endsAlone(source, end)) {
        return ClockTime::none;
    }
    std::string words;
    if (*hourValue >= 1 && *hourValue <= 12) {
        words = hyphensToSpaces(interpret(std::to_string(*hourValue) + ":" + minutes, "time"));
    } else {
        words = integerWords(std::to_string(*hourValue));
        if (*minuteValue == 0) {
            words += " hundred";
        } else {
            words +=
                (*minuteValue < 10 ? " oh " : " ") + integerWords(std::to_string(*minuteValue));
        }
    }
    return Reading{std::move(words), end};
}

// The amount that a minus sign reads before: money, a quantity with or without a sign after
// it, standing on its own on the right.
std::optional<Reading> signedAmountAt(std::string_view source, std::size_t offset) {
    const auto next = scalarAt(source, offset);
    if (!next) {
        return std::nullopt;
    }
    if (const Currency* currency = currencyOf(*next, true)) {
        return moneyAfterSign(source, offset + characterAt(source, offset).length, *currency);
    }
    const bool startsQuantity = isDigitScalar(*next) || vulgarFractionOf(*next) != nullptr ||
                                (*next == U'.' && digitAt(source, offset + 1));
    if (!startsQuantity) {
        return std::nullopt;
    }
    const Quantity quantity = quantityAt(source, offset, true);
    if (auto signed_ = signAfter(source, quantity)) {
        return signed_;
    }
    if (!endsAlone(source, quantity.end)) {
        return std::nullopt;
    }
    return Reading{quantityWords(quantity), quantity.end};
}

// Whether a hyphen after this character is a minus: at the start, after white space, an
// opening bracket or quote, or "=". After a letter or digit it joins words or a range.
bool hyphenMayBeMinusAfter(std::optional<char32_t> before) {
    if (!before || text::isWhiteSpace(*before)) {
        return true;
    }
    return *before == U'(' || *before == U'[' || *before == U'{' || *before == U'"' ||
           *before == U'\'' || *before == 0x201C || *before == 0x2018 || *before == 0xAB ||
           *before == U'=';
}

// What the amount rules read at a number standing free on its left (a digit or a point
// before digits); none leaves it to the numeric rewrites. `copyEnd` is how much of the text a
// number left unread covers, so that it is copied whole.
std::optional<Reading> numberAt(std::string_view source, std::size_t offset, std::size_t& copyEnd) {
    // "5 100 200" is a list of numbers: no groups after a digit and a blank.
    const auto before = scalarBefore(source, offset);
    bool blankGroups = true;
    if (before && isAmountBlank(*before)) {
        const auto beforeBlank = scalarBefore(source, previousStart(source, offset));
        blankGroups = !beforeBlank || !isDigitScalar(*beforeBlank);
    }
    const Quantity quantity = quantityAt(source, offset, blankGroups);
    const Numeral& numeral = quantity.numeral;
    // A fraction after the number is read on its own when the number is left.
    copyEnd = numeral.blankGrouped ? numeral.leadEnd : numeral.end;
    if (quantity.isNumeral) {
        const auto time = clockTimeAt(source, numeral);
        if (const auto* reading = std::get_if<Reading>(&time)) {
            return *reading;
        }
        if (std::get<ClockTime>(time) == ClockTime::meridiem) {
            copyEnd = numeral.end;
            return std::nullopt;
        }
    }
    if (auto signed_ = signAfter(source, quantity)) {
        return signed_;
    }
    if (!endsAlone(source, quantity.end)) {
        return std::nullopt;
    }
    if (!quantity.isNumeral || numeral.blankGrouped || numeral.integer.empty()) {
        return Reading{quantityWords(quantity), quantity.end};
    }
    const auto value = text::wholeNumber<std::int64_t>(numeral.integer);
    if (isPlainInteger(numeral) && value && *value >= 1000 && *value <= 2099 &&
        !followsIn(source, offset)) {
        if (const auto unit = wordAfterBlank(source, numeral.end);
            unit && isUnitWord(unit->first)) {
            return Reading{quantityWords(quantity), quantity.end};
        }
    }
    return std::nullopt;
}

bool isLetterOrDigit(std::optional<char32_t> scalar) {
    return scalar && (isLetterScalar(*scalar) || isDigitScalar(*scalar));
}

// The words of a reading appended, a blank between them and a letter or digit they touch
// (what is written before them may be the words of another reading).
void appendReading(std::string& rewritten, std::string_view source, const Reading& reading) {
    if (isLetterOrDigit(scalarBefore(rewritten, rewritten.size()))) {
        rewritten += ' ';
    }
    rewritten += reading.words;
    if (isLetterOrDigit(scalarAt(source, reading.end))) {
        rewritten += ' ';
    }
}

// A number left to the numeric rewrites, its digits made ASCII ones, a blank between it and a
// letter of another script it touches (the rewrites see only ASCII letters).
void appendUnread(std::string& rewritten, std::string_view source, std::size_t start,
                  std::size_t end) {
    const auto isOtherScriptLetter = [](std::optional<char32_t> scalar) {
        return scalar && *scalar >= 0x80 && text::isLetter(*scalar);
    };
    if (isOtherScriptLetter(scalarBefore(source, start))) {
        rewritten += ' ';
    }
    for (std::size_t offset = start; offset < end;) {
        if (const auto digit = digitAt(source, offset)) {
            rewritten += digit->first;
            offset += digit->second;
        } else {
            const Character character = characterAt(source, offset);
            rewritten.append(source.substr(offset, character.length));
            offset += character.length;
        }
    }
    if (isOtherScriptLetter(scalarAt(source, end))) {
        rewritten += ' ';
    }
}

// Bytes that start none of the amount forms: every ASCII byte but the digits, ".", "-" and
// "$".
bool startsNothing(char byte) {
    return static_cast<unsigned char>(byte) < 0x80 && !text::isASCIIDigit(byte) && byte != '.' &&
           byte != '-' && byte != '$';
}

}  // namespace

std::string spellAmounts(std::string_view source) {
    // Each form holds a digit or a character beyond ASCII (a vulgar fraction).
    if (std::ranges::none_of(source, [](char byte) {
            return text::isASCIIDigit(byte) || static_cast<unsigned char>(byte) >= 0x80;
        })) {
        return std::string(source);
    }
    std::string rewritten;
    rewritten.reserve(source.size() + source.size() / 4);
    std::size_t offset = 0;
    while (offset < source.size()) {
        const std::size_t plainEnd = static_cast<std::size_t>(
            std::find_if_not(source.begin() + static_cast<std::ptrdiff_t>(offset), source.end(),
                             &startsNothing) -
            source.begin());
        rewritten.append(source.substr(offset, plainEnd - offset));
        offset = plainEnd;
        if (offset >= source.size()) {
            break;
        }
        const Character character = characterAt(source, offset);
        const char32_t scalar = character.scalar;
        std::optional<Reading> reading;
        // Where a number left unread ends, copied whole so that none of its pieces is read on
        // its own; none for a sign or a point left as it is.
        std::optional<std::size_t> unreadEnd;
        if (scalar == U'-' || scalar == fullWidthHyphenMinus || scalar == minusSign) {
            if (scalar == minusSign || hyphenMayBeMinusAfter(scalarBefore(source, offset))) {
                reading = signedAmountAt(source, offset + character.length);
                if (reading) {
                    reading->words = "minus " + reading->words;
                }
            }
        } else if (const Currency* currency = currencyOf(scalar, true)) {
            reading = moneyAfterSign(source, offset + character.length, *currency);
        } else if (vulgarFractionOf(scalar) != nullptr) {
            const Quantity quantity = quantityAt(source, offset, false);
            reading = signAfter(source, quantity);
            if (!reading) {
                reading = Reading{quantityWords(quantity), quantity.end};
            }
        } else if (isDigitScalar(scalar) || (scalar == U'.' && digitAt(source, offset + 1))) {
            if (leftSideAt(source, offset) == LeftSide::held) {
                unreadEnd = numeralAt(source, offset, false).end;
            } else {
                std::size_t copyEnd = offset;
                reading = numberAt(source, offset, copyEnd);
                unreadEnd = copyEnd;
            }
        }
        if (reading) {
            appendReading(rewritten, source, *reading);
            offset = reading->end;
        } else if (unreadEnd) {
            appendUnread(rewritten, source, offset, *unreadEnd);
            offset = *unreadEnd;
        } else {
            rewritten.append(source.substr(offset, character.length));
            offset += character.length;
        }
    }
    return rewritten;
}

}  // namespace sonavex::EnglishTextNormalizer

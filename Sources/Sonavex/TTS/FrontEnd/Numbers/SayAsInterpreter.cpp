/*
 * Turns the content of a say-as request into English words, according to the kind of reading asked
 * for. The entry point at the end normalizes the kind and hands the trimmed text to one reader per
 * kind; the readers parse numbers out of it and build words through a few shared helpers, above
 * all card for signed whole numbers. Parsing failures travel as empty optionals or empty strings,
 * and the readers that parse answer them by giving back text as written, so a caller sees no
 * error. The only state kept between calls is the compiled patterns, built on first use.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/SayAsInterpreter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/RegularExpression.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"

namespace sonavex::Numbers::SayAsInterpreter {

namespace {

namespace text = platform::text;
using text::RegularExpression;

namespace numberWords = EnglishNumberWords;

// Compounds hyphenated ("twenty-one"), as American spell-out writes them, and every 64-bit value
// named, up to quintillions.
constexpr numberWords::Wording sayAsWording{.tensJoiner = '-'};

const RegularExpression& digitPattern() {
    static const RegularExpression expression(R"(\d+)");
    return expression;
}

// The digits are the first capture, at groups[0]: the groups of a match are numbered from the
// first capture, not from the whole match.
const RegularExpression& minutePattern() {
    static const RegularExpression expression(R"((\d+)')");
    return expression;
}

const RegularExpression& secondPattern() {
    // The backslash before the quote is needed by C++ as well: without it the closing parenthesis
    // of the group and the quote would end the raw string early.
    static const RegularExpression expression(R"((\d+)\")");
    return expression;
}

// A decimal number: sign, integer part with optional digit-group commas, one point, digits.
const RegularExpression& decimalPattern() {
    // Commas count only when every group after the first has three digits: "1,234.5" matches and
    // "12,34.5" does not. Plain digits such as "1234.5" fail the first alternative for want of a
    // comma and match the second. Digits are required on both sides of the point, so ".5" is no
    // decimal here. The possessive "++" keeps a failed match from retrying shorter runs of digits.
    static const RegularExpression expression(
        R"(^([+-]?)([0-9]{1,3}(?:,[0-9]{3})++|[0-9]++)\.([0-9]++)$)");
    return expression;
}

std::string trimmedOfWhiteSpace(std::string_view value) {
    const std::u32string scalars = text::unicodeScalars(value);
    return text::utf8(text::trimmingScalars(scalars, &text::isWhiteSpace));
}

// Empty when the text is no whole number that fits 64 bits. Callers that must tell a number too
// large from other text ask isWholeNumberText afterwards.
std::optional<std::int64_t> parseInteger(std::string_view value) {
    return text::wholeNumberAllowingPlus<std::int64_t>(value);
}

bool isASCIIDigit(char character) {
    return character >= '0' && character <= '9';
}

// An optional "-" and one or more ASCII digits, of any length.
bool isWholeNumberText(std::string_view value) {
    // Only one sign is taken off, so "--5" is refused, and a lone "-" leaves nothing and is
    // refused too.
    if (value.starts_with('-')) {
        value.remove_prefix(1);
    }
    return !value.empty() && std::ranges::all_of(value, &isASCIIDigit);
}

// A whole number beyond 64 bits: "minus" for a leading "-", then one word per digit.
std::string digitByDigit(std::string_view value) {
    const std::string digits = numberWords::digitByDigit(value);
    return value.starts_with('-') ? "minus " + digits : digits;
}

std::string card(std::int64_t value) {
    // For the smallest value, -9223372036854775808, the cast gives 2^63 and subtracting that from
    // 0 wraps to 2^63 again, the right magnitude. Negating the signed value would overflow.
    if (value < 0) {
        // The magnitude in unsigned arithmetic, so that the smallest value has one too.
        return "minus " +
               numberWords::cardinal(0 - static_cast<std::uint64_t>(value), sayAsWording);
    }
    return numberWords::cardinal(static_cast<std::uint64_t>(value), sayAsWording);
}

// The characters of numeric type, and "-" when `keepsMinus`.
std::string numericCharacters(std::string_view value, bool keepsMinus) {
    std::u32string kept;
    for (const char32_t scalar : text::unicodeScalars(value)) {
        // Numeric type is wider than the ASCII digits: it includes characters such as "½". What is
        // kept may therefore still be no whole number, and callers check it again before reading
        // it digit by digit.
        if (text::hasNumericType(scalar) || (keepsMinus && scalar == U'-')) {
            kept.push_back(scalar);
        }
    }
    return text::utf8(kept);
}

std::string ordinalWord(std::int64_t number) {
    return numberWords::ordinalOfLastWord(card(number));
}

// A negative year is read as a plain cardinal, because the year words take an unsigned value and
// the cast would turn a small negative number into a huge one.
std::string interpretYear(std::int64_t year) {
    return year < 0 ? card(year)
                    : numberWords::year(static_cast<std::uint64_t>(year), sayAsWording);
}

std::string interpretCharacters(std::string_view value) {
    std::string joined;
    // Grapheme clusters rather than bytes or scalars, so that a letter and its combining accent
    // stay together as one character.
    for (const std::string& character : text::graphemeClusters(value)) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += character;
    }
    return joined;
}

std::string interpretDecimal(const RegularExpression::Match& match, std::string_view value) {
    // The offsets point into the string that was matched, so value must be that same string. All
    // three groups take part in every match, the sign possibly as an empty one, which makes the
    // dereference valid.
    const auto piece = [&](std::size_t group) {
        const auto range = *match.groups[group];
        return value.substr(range.offset, range.length);
    };
    std::string integerDigits;
    for (const char digit : piece(1)) {
        if (digit != ',') {
            integerDigits += digit;
        }
    }
    const auto integer = parseInteger(integerDigits);
    // The sign is said apart from the integer part, since "-0.5" has the integer 0, which cannot
    // carry a minus. A "+" is accepted and not said.
    std::string words = piece(0) == "-" ? "minus " : "";
    words += integer ? card(*integer) : digitByDigit(integerDigits);
    return words + " point " + numberWords::digitByDigit(piece(2));
}

std::string interpretCardinal(const std::string& value) {
    // Decimals come first because the filter below drops the point: "3.14" would become "314".
    if (const auto decimal = decimalPattern().firstMatch(value)) {
        return interpretDecimal(*decimal, value);
    }
    const std::string kept = numericCharacters(value, true);
    if (const auto integer = parseInteger(kept)) {
        return card(*integer);
    }
    // Reached by whole numbers beyond 64 bits. Text whose kept characters form no number, such as
    // "5-3" with its inner minus, falls through and is returned as written.
    if (isWholeNumberText(kept)) {
        return digitByDigit(kept);
    }
    return value;
}

std::string interpretOrdinal(const std::string& value) {
    // Letters fall away here, so "3rd" is read from its "3". The minus is dropped as well: an
    // ordinal has no sign.
    const std::string kept = numericCharacters(value, false);
    if (const auto integer = parseInteger(kept)) {
        return ordinalWord(*integer);
    }
    if (isWholeNumberText(kept)) {
        // Beyond 64 bits the last digit's word takes the ordinal ending.
        return numberWords::ordinalOfLastWord(digitByDigit(kept));
    }
    return value;
}

std::string interpretWholeYear(std::string_view content, const std::string& value) {
    const std::string kept = numericCharacters(value, false);
    if (const auto year = parseInteger(kept)) {
        return interpretYear(*year);
    }
    if (isWholeNumberText(kept)) {
        return digitByDigit(kept);
    }
    // Falls back to the content with its outer blanks, where the cardinal and ordinal readers
    // return the trimmed value.
    return std::string(content);
}

// Empty when the components do not fill the format or the month lies outside 1 to 12.
std::string formatDate(const std::vector<std::int64_t>& components, std::string_view format) {
    // Each format names the fields in the order they are read and spoken.
    static constexpr std::array<std::string_view, 8> formats = {"mdy", "dmy", "ymd", "md",
                                                                "dm",  "y",   "m",   "d"};
    // An unknown format leaves this default in place, so it is read as month, day, year.
    std::string_view fields = "mdy";
    for (const std::string_view known : formats) {
        if (known == format) {
            fields = known;
        }
    }
    // Too few numbers for the format is a failure; numbers beyond its fields are ignored.
    if (components.size() < fields.size()) {
        return {};
    }
    std::string words;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const std::int64_t component = components[index];
        if (index > 0) {
            words += ' ';
        }
        switch (fields[index]) {
            case 'm':
                // Checked before the cast to int, so the narrowing cannot turn a large number into
                // a valid month.
                if (component < 1 || component > 12) {
                    return {};
                }
                words += numberWords::monthName(static_cast<int>(component));
                break;
            case 'd':
                words += ordinalWord(component);
                break;
            // Only "y" is left, since the fields come from the table above. With "ymd",
            // "2024-03-05" gives 2024 as a year, then March, then the ordinal of 5.
            default:
                words += interpretYear(component);
                break;
        }
    }
    return words;
}

std::string interpretDate(const std::string& value, std::optional<std::string_view> format) {
    std::vector<std::int64_t> components;
    // Any text between runs of digits separates them, so "3/5/2024" and "3-5-2024" yield the same
    // components.
    for (const auto& match : digitPattern().matches(value)) {
        if (const auto component = parseInteger(
                std::string_view(value).substr(match.range.offset, match.range.length))) {
            components.push_back(*component);
        }
    }
    if (components.empty()) {
        return value;
    }
    const std::string words =
        formatDate(components, format ? text::lowercased(*format) : std::string("mdy"));
    return words.empty() ? value : words;
}

// Zero stands both for a missing number and for a written 0; interpretDuration leaves out either
// one.
std::int64_t firstGroupNumber(const RegularExpression& expression, const std::string& value) {
    const auto match = expression.firstMatch(value);
    if (!match || !match->groups[0]) {
        return 0;
    }
    return parseInteger(
               std::string_view(value).substr(match->groups[0]->offset, match->groups[0]->length))
        .value_or(0);
}

std::string interpretDuration(const std::string& value) {
    // Minutes and seconds are searched for independently, so either may be absent: 5'30" gives
    // five minutes thirty seconds, and 30" only the seconds. When both are zero the value is
    // returned unchanged.
    const std::int64_t minutes = firstGroupNumber(minutePattern(), value);
    const std::int64_t seconds = firstGroupNumber(secondPattern(), value);
    std::string words;
    if (minutes >= 1) {
        words = card(minutes) + (minutes == 1 ? " minute" : " minutes");
    }
    if (seconds > 0) {
        if (!words.empty()) {
            words += ' ';
        }
        words += card(seconds) + (seconds == 1 ? " second" : " seconds");
    }
    return words.empty() ? value : words;
}

std::vector<std::string> piecesSplitOn(std::string_view value, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= value.size()) {
        // Without a further separator, find returns npos and min turns it into the end of the
        // text; start then moves past the size and the loop stops. Empty pieces are dropped, so
        // "a::b" gives two pieces.
        const std::size_t end = std::min(value.find(separator, start), value.size());
        if (end > start) {
            pieces.emplace_back(value.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

std::string interpretClockTime(const std::string& value) {
    std::vector<std::int64_t> numbers;
    for (const std::string& piece : piecesSplitOn(value, ':')) {
        // A piece that is no bare number is skipped: "10:30 pm" leaves only 10, and with fewer
        // than two numbers the value is returned as written.
        if (const auto number = parseInteger(trimmedOfWhiteSpace(piece))) {
            numbers.push_back(*number);
        }
    }
    if (numbers.size() < 2) {
        return value;
    }
    const std::int64_t hour = numbers[0];
    const std::int64_t minutes = numbers[1];
    if (minutes == 0) {
        return card(hour) + " o'clock";
    }
    // A single-digit minute needs the "oh": "9:05" is nine oh five, while "9:30" is nine thirty.
    if (minutes >= 1 && minutes <= 9) {
        return card(hour) + " oh " + card(minutes);
    }
    return card(hour) + " " + card(minutes);
}

std::string interpretTime(const std::string& value) {
    // Tested before the colon, so a value holding both a quote mark and a colon is read as a
    // duration.
    if (value.find_first_of("'\"") != std::string::npos) {
        return interpretDuration(value);
    }
    if (value.find(':') != std::string::npos) {
        return interpretClockTime(value);
    }
    return value;
}

struct Fraction {
    std::int64_t numerator;
    std::int64_t denominator;
};

std::optional<Fraction> parseFractionPart(std::string_view value) {
    const auto pieces = piecesSplitOn(value, '/');
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    const auto numerator = parseInteger(trimmedOfWhiteSpace(pieces[0]));
    const auto denominator = parseInteger(trimmedOfWhiteSpace(pieces[1]));
    // The denominator must be positive because spellFraction casts it to an unsigned value. The
    // numerator may be zero or negative, as card handles both.
    if (!numerator || !denominator || *denominator <= 0) {
        return std::nullopt;
    }
    return Fraction{*numerator, *denominator};
}

// The part is singular for a numerator of exactly 1 and plural otherwise, zero included.
std::string spellFraction(Fraction fraction) {
    return card(fraction.numerator) + " " +
           numberWords::partName(static_cast<std::uint64_t>(fraction.denominator),
                                 fraction.numerator != 1, sayAsWording);
}

std::string interpretFraction(const std::string& value) {
    std::string spaced = value;
    // Makes "1+1/2" and "1 1/2" the same two pieces, a whole number and a fraction.
    for (char& character : spaced) {
        if (character == '+') {
            character = ' ';
        }
    }
    const auto pieces = piecesSplitOn(spaced, ' ');
    if (pieces.size() == 2) {
        const auto whole = parseInteger(pieces[0]);
        const auto fraction = parseFractionPart(pieces[1]);
        if (whole && fraction) {
            return card(*whole) + " and " + spellFraction(*fraction);
        }
    }
    // Starts again from the value as written. "1 / 2" makes three pieces above, but split at its
    // slash and trimmed it is a plain fraction.
    if (const auto fraction = parseFractionPart(value)) {
        return spellFraction(*fraction);
    }
    return value;
}

}  // namespace

std::string interpret(std::string_view content, std::string_view interpretAs,
                      std::optional<std::string_view> format) {
    // Case and outer blanks in the kind do not matter, so " Cardinal " selects the same reader as
    // "cardinal".
    const std::string kind = platform::text::trimmingSpacesAndTabs(text::lowercased(interpretAs));
    const std::string value = platform::text::trimmingSpacesAndTabs(content);
    if (kind == "characters" || kind == "spell-out") {
        return interpretCharacters(value);
    }
    if (kind == "cardinal" || kind == "number") {
        return interpretCardinal(value);
    }
    if (kind == "ordinal") {
        return interpretOrdinal(value);
    }
    if (kind == "year") {
        return interpretWholeYear(content, value);
    }
    if (kind == "digits") {
        return numberWords::digitByDigit(value);
    }
    if (kind == "date") {
        return interpretDate(value, format);
    }
    if (kind == "time") {
        return interpretTime(value);
    }
    // Punctuation and blanks are filtered out before the digits are read; "digits" above passes
    // the whole value on instead.
    if (kind == "telephone") {
        return numberWords::digitByDigit(numericCharacters(value, false));
    }
    if (kind == "fraction") {
        return interpretFraction(value);
    }
    // An unknown kind returns the content untouched, without the trimming.
    return std::string(content);
}

}  // namespace sonavex::Numbers::SayAsInterpreter

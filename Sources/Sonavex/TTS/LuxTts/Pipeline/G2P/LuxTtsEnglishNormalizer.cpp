#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/RegularExpression.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::LuxTtsEnglishNormalizer {
namespace {

using platform::text::RegularExpression;

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> punctuationPairs = {{
    {"\xEF\xBC\x8C", ","},                                     // U+FF0C
    {"\xE3\x80\x82", "."},                                     // U+3002
    {"\xEF\xBC\x81", "!"},                                     // U+FF01
    {"\xEF\xBC\x9F", "?"},                                     // U+FF1F
    {"\xEF\xBC\x9B", ";"},                                     // U+FF1B
    {"\xEF\xBC\x9A", ":"},                                     // U+FF1A
    {"\xE3\x80\x81", ","},                                     // U+3001
    {"\xE2\x80\x98", "'"},                                     // U+2018
    {"\xE2\x80\x9C", "\""},                                    // U+201C
    {"\xE2\x80\x9D", "\""},                                    // U+201D
    {"\xE2\x80\x99", "'"},                                     // U+2019
    {"\xE2\x8B\xAF", "\xE2\x80\xA6"},                          // U+22EF as U+2026
    {"\xC2\xB7\xC2\xB7\xC2\xB7", "\xE2\x80\xA6"},              // three U+00B7
    {"\xE3\x83\xBB\xE3\x83\xBB\xE3\x83\xBB", "\xE2\x80\xA6"},  // three U+30FB
    {"...", "\xE2\x80\xA6"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 20> abbreviationPairs = {{
    {"mrs", "misess"},   {"mr", "mister"},    {"dr", "doctor"},     {"st", "saint"},
    {"co", "company"},   {"jr", "junior"},    {"maj", "major"},     {"gen", "general"},
    {"drs", "doctors"},  {"rev", "reverend"}, {"lt", "lieutenant"}, {"hon", "honorable"},
    {"sgt", "sergeant"}, {"capt", "captain"}, {"esq", "esquire"},   {"ltd", "limited"},
    {"col", "colonel"},  {"ft", "fort"},      {"etc", "et cetera"}, {"btw", "by the way"},
}};

constexpr std::array<std::string_view, 20> onesWords = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};

constexpr std::array<std::string_view, 10> tensWords = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

constexpr std::array<std::pair<std::uint64_t, std::string_view>, 4> scaleWords = {{
    {1'000'000'000'000, "trillion"},
    {1'000'000'000, "billion"},
    {1'000'000, "million"},
    {1'000, "thousand"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> ordinalExceptions = {{
    {"one", "first"},
    {"two", "second"},
    {"three", "third"},
    {"five", "fifth"},
    {"eight", "eighth"},
    {"nine", "ninth"},
    {"twelve", "twelfth"},
}};

// The abbreviations' expressions, compiled once.
struct NormalizerExpressions {
    std::vector<std::pair<RegularExpression, std::string_view>> abbreviations;

    NormalizerExpressions() {
        RegularExpression::Options options;
        options.caseInsensitive = true;
        for (const auto& [abbreviation, expansion] : abbreviationPairs) {
            abbreviations.emplace_back(
                RegularExpression("\\b" + std::string(abbreviation) + "\\b", options), expansion);
        }
    }
};

const NormalizerExpressions& expressions() {
    static const NormalizerExpressions compiled;
    return compiled;
}

// Every occurrence of `from`, left to right and never overlapping, replaced by `to`; the text is
// built once, front to back, so that many replacements in a long text stay linear.
std::string replacingEvery(std::string_view text, std::string_view from, std::string_view to) {
    std::size_t at = text.find(from);
    if (at == std::string_view::npos) {
        return std::string(text);
    }
    std::string replaced;
    replaced.reserve(text.size());
    std::size_t copied = 0;
    for (; at != std::string_view::npos; at = text.find(from, copied)) {
        replaced.append(text.substr(copied, at - copied));
        replaced.append(to);
        copied = at + from.size();
    }
    replaced.append(text.substr(copied));
    return replaced;
}

std::string magnitudeWords(std::uint64_t number) {
    if (number < 20) {
        return std::string(onesWords[number]);
    }
    if (number < 100) {
        std::string words(tensWords[number / 10]);
        if (number % 10 != 0) {
            words += "-" + std::string(onesWords[number % 10]);
        }
        return words;
    }
    if (number < 1000) {
        std::string words = std::string(onesWords[number / 100]) + " hundred";
        if (number % 100 != 0) {
            words += " " + magnitudeWords(number % 100);
        }
        return words;
    }
    std::string words;
    const auto addPart = [&words](const std::string& part) {
        words += words.empty() ? part : ", " + part;
    };
    for (const auto& [scale, name] : scaleWords) {
        if (number >= scale) {
            addPart(magnitudeWords(number / scale) + " " + std::string(name));
            number %= scale;
        }
    }
    if (number > 0) {
        addPart(magnitudeWords(number));
    }
    return words;
}

// A run too long for a 64-bit integer: each digit's cardinal, separated by single spaces.
void appendDigitByDigitWords(std::string& out, std::string_view digits) {
    // At most five letters and a space a digit; the growth is geometric all the same.
    out.reserve(out.size() + digits.size() * 6);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += onesWords[static_cast<std::size_t>(digits[i] - '0')];
    }
}

std::string digitByDigitWords(std::string_view digits) {
    std::string words;
    appendDigitByDigitWords(words, digits);
    return words;
}

// The cardinal of a digit run, read digit by digit when it does not fit 64 bits.
std::string digitRunWords(std::string_view digits) {
    const std::optional<std::int64_t> value = platform::text::wholeNumber<std::int64_t>(digits);
    return value ? cardinalWords(*value) : digitByDigitWords(digits);
}

// A dollar or cent part as plain digits for the number step: its value, or the run as written
// when too long for 64 bits; "0" when empty or not a digit run.
std::string moneyDigits(std::string_view part) {
    if (const std::optional<std::int64_t> value = platform::text::wholeNumber<std::int64_t>(part)) {
        return std::to_string(*value);
    }
    const bool digitsOnly =
        !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    return digitsOnly ? std::string(part) : "0";
}

// expandNumber's reading of the digit run, appended; a long run is written straight into the
// output rather than built apart and copied.
void appendNumberWords(std::string& out, std::string_view digits) {
    const std::optional<std::int64_t> parsed = platform::text::wholeNumber<std::int64_t>(digits);
    if (!parsed) {
        out += ' ';
        appendDigitByDigitWords(out, digits);
        out += ' ';
        return;
    }
    const std::int64_t number = *parsed;
    if (number < 1001 || number > 2999) {
        out.append(" ").append(cardinalWords(number)).append(" ");
        return;
    }
    if (number == 2000) {
        out += " two thousand ";
        return;
    }
    if (number < 2010 && number > 2000) {
        out.append(" two thousand ").append(cardinalWords(number % 100)).append(" ");
        return;
    }
    const std::int64_t hundreds = number / 100;
    const std::int64_t rest = number % 100;
    out.append(" ").append(cardinalWords(hundreds));
    if (rest == 0) {
        out += " hundred ";
    } else if (rest < 10) {
        out.append(" oh ").append(cardinalWords(rest)).append(" ");
    } else {
        out.append(" ").append(cardinalWords(rest)).append(" ");
    }
}

// The number steps' patterns, read by hand rather than by a regular expression: a backtracking
// search retries a pattern such as "[0-9.,]*[0-9]+%" from every byte of a run of digits, and in
// every split of it, which takes minutes over a few thousand digits. Each scanner below gives
// exactly the matches of its pattern as a leftmost search finds them, and reads each run once.

bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

bool isDigitOrComma(char byte) {
    return isDigit(byte) || byte == ',';
}

bool isDigitDotOrComma(char byte) {
    return isDigit(byte) || byte == '.' || byte == ',';
}

// Where the run of bytes that `accepted` takes ends, from `from` on.
std::size_t runEnd(std::string_view text, std::size_t from, bool (*accepted)(char)) {
    while (from < text.size() && accepted(text[from])) {
        ++from;
    }
    return from;
}

std::size_t digitsEnd(std::string_view text, std::size_t from) {
    return runEnd(text, from, isDigit);
}

// Just past the last digit of text[from, to); `from` when there is none.
std::size_t pastLastDigit(std::string_view text, std::size_t from, std::size_t to) {
    while (to > from && !isDigit(text[to - 1])) {
        --to;
    }
    return to;
}

// Where a step's scanner leaves off, given a byte where a match may begin: the match's end, its
// replacement appended to the output; or, when none begins there, the end of the stretch in
// which none begins, the output left alone.
struct Scanned {
    std::size_t end = 0;
    bool matched = false;
};

// The text with every match of one step replaced, the matches found as a regular expression's
// search finds them: at the first byte (one of `startBytes`) where one begins, then again from
// its end. A scan always moves past the byte it was given.
template <typename Scan>
std::string rewritingMatches(std::string_view text, std::string_view startBytes, Scan scan) {
    std::string rewritten;
    rewritten.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find_first_of(startBytes); at != std::string_view::npos;) {
        rewritten.append(text.substr(copied, at - copied));
        const Scanned scanned = scan(text, at, rewritten);
        copied = scanned.matched ? scanned.end : at;
        at = text.find_first_of(startBytes, scanned.end);
    }
    rewritten.append(text.substr(copied));
    return rewritten;
}

constexpr std::string_view asciiDigits = "0123456789";
constexpr std::string_view poundSign = "\xC2\xA3";

// "[0-9][0-9,]+[0-9]": from a digit over digits and commas to the run's last digit, three bytes
// at least; the commas are removed.
Scanned groupedDigitsAt(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t run = runEnd(text, at, isDigitOrComma);
    const std::size_t end = pastLastDigit(text, at, run);
    if (end - at < 3) {
        return {run, false};
    }
    for (const char byte : text.substr(at, end - at)) {
        if (byte != ',') {
            out += byte;
        }
    }
    return {end, true};
}

// The amount after a currency sign at `from`: its digits and the marks `accepted` takes, to the
// last digit of their run; empty when the run holds no digit.
std::string_view amountAfter(std::string_view text, std::size_t from, bool (*accepted)(char)) {
    return text.substr(from, pastLastDigit(text, from, runEnd(text, from, accepted)) - from);
}

// "£([0-9,]*[0-9]+)": the amount, then " pounds".
Scanned poundsAt(std::string_view text, std::size_t at, std::string& out) {
    if (!text.substr(at).starts_with(poundSign)) {
        return {at + 1, false};
    }
    const std::size_t amountStart = at + poundSign.size();
    const std::string_view amount = amountAfter(text, amountStart, isDigitOrComma);
    if (amount.empty()) {
        return {amountStart, false};
    }
    out.append(amount).append(" pounds");
    return {amountStart + amount.size(), true};
}

// "\$([0-9.,]*[0-9]+)": the amount as dollars and cents.
Scanned dollarsAt(std::string_view text, std::size_t at, std::string& out) {
    const std::string_view amount = amountAfter(text, at + 1, isDigitDotOrComma);
    if (amount.empty()) {
        return {at + 1, false};
    }
    out += expandDollars(amount);
    return {at + 1 + amount.size(), true};
}

// The two digit runs of "[0-9]+<separator>[0-9]+" begun at the digit at `at`.
struct DigitRunPair {
    std::string_view first;
    std::string_view second;  // empty when the separator and a digit do not follow the first
};

DigitRunPair digitRunPairAt(std::string_view text, std::size_t at, char separator) {
    const std::size_t middle = digitsEnd(text, at);
    const std::string_view first = text.substr(at, middle - at);
    if (middle + 1 < text.size() && text[middle] == separator && isDigit(text[middle + 1])) {
        return {first, text.substr(middle + 1, digitsEnd(text, middle + 1) - middle - 1)};
    }
    return {first, {}};
}

// "([0-9]+)/([0-9]+)": a fraction in words.
Scanned fractionAt(std::string_view text, std::size_t at, std::string& out) {
    const auto [numerator, denominator] = digitRunPairAt(text, at, '/');
    if (denominator.empty()) {
        return {at + numerator.size(), false};
    }
    out += expandFraction(numerator, denominator);
    return {at + numerator.size() + 1 + denominator.size(), true};
}

// "([0-9]+\.[0-9]+)": the point read as " point ", the digits left for the number step.
Scanned decimalAt(std::string_view text, std::size_t at, std::string& out) {
    const auto [whole, fraction] = digitRunPairAt(text, at, '.');
    if (fraction.empty()) {
        return {at + whole.size(), false};
    }
    out.append(whole).append(" point ").append(fraction);
    return {at + whole.size() + 1 + fraction.size(), true};
}

// "([0-9.,]*[0-9]+%)": a run of digits, dots and commas that ends in a digit, then "%". Every
// start inside the run ends at the same place, so the run's first byte decides for all.
Scanned percentAt(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t sign = runEnd(text, at, isDigitDotOrComma);
    if (sign == text.size() || text[sign] != '%' || !isDigit(text[sign - 1])) {
        return {sign, false};
    }
    out.append(text.substr(at, sign - at)).append(" percent");
    return {sign + 1, true};
}

// "[0-9]+(st|nd|rd|th)": the digit run with its suffix as an ordinal.
Scanned ordinalAt(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t suffixStart = digitsEnd(text, at);
    const std::string_view suffix = text.substr(suffixStart, 2);
    if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") {
        return {suffixStart, false};
    }
    const std::size_t end = suffixStart + suffix.size();
    out.append(" ").append(ordinalWords(text.substr(at, end - at))).append(" ");
    return {end, true};
}

// "[0-9]+": the run as a number.
Scanned numberAt(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t end = digitsEnd(text, at);
    appendNumberWords(out, text.substr(at, end - at));
    return {end, true};
}

// The byte length of the UTF-8 sequence its lead byte announces; 1 for any other byte.
std::size_t sequenceLength(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Decimal digits of every other script (full-width "３", Arabic-Indic "٣", Devanagari "३") as
// the ASCII digits of the same value, so that the number steps read them rather than the
// phonemizer meeting digits it has no words for. Every other byte stays, ill-formed ones too.
std::string withAsciiDigits(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[at]));
        const std::string_view sequence = text.substr(at, length);
        std::optional<int> digit;
        if (length > 1 && sequence.size() == length && platform::text::isWellFormedUTF8(sequence)) {
            digit = platform::text::decimalDigitValue(platform::text::firstScalar(sequence));
        }
        if (digit) {
            folded += static_cast<char>('0' + *digit);
            at += length;
        } else {
            folded += text[at];
            ++at;
        }
    }
    return folded;
}

bool isAsciiWordCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '_';
}

// The text in lower case when every byte is ASCII; none otherwise.
std::optional<std::string> asciiLowercased(std::string_view text) {
    std::string lower(text);
    for (char& character : lower) {
        if (static_cast<unsigned char>(character) >= 0x80) {
            return std::nullopt;
        }
        if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character - 'A' + 'a');
        }
    }
    return lower;
}

// Whether the lower-case ASCII text holds the word between non-word characters: exactly where
// "\b<word>\b" matches it in any case. In text beyond ASCII, case folding and word boundaries
// reach further, so there only the expression can tell.
bool holdsWholeWord(std::string_view lowerAscii, std::string_view word) {
    for (std::size_t at = lowerAscii.find(word); at != std::string_view::npos;
         at = lowerAscii.find(word, at + 1)) {
        const std::size_t after = at + word.size();
        if ((at == 0 || !isAsciiWordCharacter(lowerAscii[at - 1])) &&
            (after == lowerAscii.size() || !isAsciiWordCharacter(lowerAscii[after]))) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string normalize(std::string_view text) {
    std::string normalized = mapPunctuations(text);
    // Ordinary text holds none of the abbreviations: a scan of it in lower case spares the
    // expressions, which cost far more than the rest of the reading.
    std::optional<std::string> lowerAscii = asciiLowercased(normalized);
    for (std::size_t i = 0; i < abbreviationPairs.size(); ++i) {
        if (lowerAscii && !holdsWholeWord(*lowerAscii, abbreviationPairs[i].first)) {
            continue;
        }
        const auto& [expression, expansion] = expressions().abbreviations[i];
        normalized = expression.replacingMatches(normalized, expansion);
        lowerAscii = asciiLowercased(normalized);
    }
    return normalizeNumbers(normalized);
}

std::string mapPunctuations(std::string_view text) {
    std::string mapped(text);
    for (const auto& [from, to] : punctuationPairs) {
        mapped = replacingEvery(mapped, from, to);
    }
    return mapped;
}

std::string normalizeNumbers(std::string_view text) {
    const bool ascii = platform::text::isASCII(text);
    // Every step needs an ASCII digit: text without one, or without anything that could become
    // one, is spared the eight scans.
    if (ascii && text.find_first_of(asciiDigits) == std::string_view::npos) {
        return std::string(text);
    }
    std::string result = ascii ? std::string(text) : withAsciiDigits(text);
    if (result.find_first_of(asciiDigits) == std::string::npos) {
        return result;
    }
    result = rewritingMatches(result, asciiDigits, groupedDigitsAt);
    result = rewritingMatches(result, poundSign.substr(0, 1), poundsAt);
    result = rewritingMatches(result, "$", dollarsAt);
    result = rewritingMatches(result, asciiDigits, fractionAt);
    result = rewritingMatches(result, asciiDigits, decimalAt);
    result = rewritingMatches(result, "0123456789.,", percentAt);
    result = rewritingMatches(result, asciiDigits, ordinalAt);
    return rewritingMatches(result, asciiDigits, numberAt);
}

std::string cardinalWords(std::int64_t number) {
    if (number < 0) {
        // The magnitude in unsigned arithmetic, so that the smallest value has one too.
        return "minus " + magnitudeWords(0 - static_cast<std::uint64_t>(number));
    }
    return magnitudeWords(static_cast<std::uint64_t>(number));
}

std::string ordinalWords(std::string_view text) {
    const std::size_t digitCount = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digitCount == 0) {
        return std::string(text);
    }
    return ordinalize(digitRunWords(text.substr(0, digitCount)));
}

std::string ordinalize(std::string_view cardinal) {
    const std::size_t separator = cardinal.find_last_of(" -");
    const std::string_view prefix = separator == std::string_view::npos
                                        ? std::string_view()
                                        : cardinal.substr(0, separator + 1);
    const std::string_view lastWord =
        separator == std::string_view::npos ? cardinal : cardinal.substr(separator + 1);
    for (const auto& [word, ordinal] : ordinalExceptions) {
        if (lastWord == word) {
            return std::string(prefix) + std::string(ordinal);
        }
    }
    if (lastWord.ends_with('y')) {
        return std::string(prefix) + std::string(lastWord.substr(0, lastWord.size() - 1)) + "ieth";
    }
    return std::string(prefix) + std::string(lastWord) + "th";
}

std::string expandNumber(std::string_view digits) {
    std::string words;
    appendNumberWords(words, digits);
    return words;
}

std::string expandFraction(std::string_view numerator, std::string_view denominator) {
    const std::optional<std::int64_t> numeratorValue =
        platform::text::wholeNumber<std::int64_t>(numerator);
    const std::optional<std::int64_t> denominatorValue =
        platform::text::wholeNumber<std::int64_t>(denominator);
    const bool unitNumerator = numeratorValue == 1;
    if (unitNumerator && denominatorValue == 2) {
        return " one half ";
    }
    if (unitNumerator && denominatorValue == 4) {
        return " one quarter ";
    }
    const std::string numeratorWords = digitRunWords(numerator);
    if (denominatorValue == 4) {
        return " " + numeratorWords + " quarters ";
    }
    if (denominatorValue == 2) {
        return " " + numeratorWords + " halves ";
    }
    return " " + numeratorWords + " " + ordinalize(digitRunWords(denominator)) + " ";
}

std::string expandDollars(std::string_view amount) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = amount.find('.', start);
        parts.push_back(amount.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts.size() >= 3) {
        return " " + std::string(amount) + " dollars ";
    }
    const std::string dollars = moneyDigits(parts[0]);
    const std::string cents = parts.size() == 2 ? moneyDigits(parts[1]) : "0";
    const std::string dollarPiece = dollars + (dollars == "1" ? " dollar" : " dollars");
    const std::string centPiece = cents + (cents == "1" ? " cent" : " cents");
    if (dollars != "0" && cents != "0") {
        return " " + dollarPiece + ", " + centPiece + " ";
    }
    if (dollars != "0") {
        return " " + dollarPiece + " ";
    }
    if (cents != "0") {
        return " " + centPiece + " ";
    }
    return " zero dollars ";
}

}  // namespace sonavex::LuxTtsEnglishNormalizer

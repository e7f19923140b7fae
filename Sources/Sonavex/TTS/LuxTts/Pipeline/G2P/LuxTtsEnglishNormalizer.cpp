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

bool isAsciiLetter(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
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

// A digit run read as a count, never as a year, padded with a space on each side as the number
// step pads its readings; a run too long for 64 bits is read digit by digit.
void appendCountWords(std::string& out, std::string_view digits) {
    out += ' ';
    if (const std::optional<std::int64_t> value =
            platform::text::wholeNumber<std::int64_t>(digits)) {
        out += cardinalWords(*value);
    } else {
        appendDigitByDigitWords(out, digits);
    }
    out += ' ';
}

// " point ", then the digits after a point one by one (" point  one four one six ").
void appendPointWords(std::string& out, std::string_view digits) {
    out += " point  ";
    appendDigitByDigitWords(out, digits);
    out += ' ';
}

// An amount of money (digits, points and commas) in words, read as the decimal and number steps
// read it except that every digit run is a count: a sum of money is never a year ("$1,500" is one
// thousand, five hundred dollars, not fifteen hundred). A run with a point and digits after it is
// a decimal (" one  point  five "); a point that opens the amount or follows a comma reads its
// digits alone; every other mark stays. The money steps write their amounts with this, so the
// number step, whose year rule is right for "in 1984", never sees them.
void appendCountedAmount(std::string& out, std::string_view amount) {
    for (std::size_t at = 0; at < amount.size();) {
        const bool pointBeforeDigit =
            amount[at] == '.' && at + 1 < amount.size() && isDigit(amount[at + 1]);
        if (pointBeforeDigit && (at == 0 || amount[at - 1] == ',')) {
            const std::size_t end = digitsEnd(amount, at + 1);
            appendPointWords(out, amount.substr(at + 1, end - at - 1));
            at = end;
        } else if (isDigit(amount[at])) {
            const auto [whole, fraction] = digitRunPairAt(amount, at, '.');
            appendCountWords(out, whole);
            at += whole.size();
            if (!fraction.empty()) {
                appendPointWords(out, fraction);
                at += 1 + fraction.size();
            }
        } else {
            out += amount[at];
            ++at;
        }
    }
}

// The names of the currencies, singular and plural, that make the number written before them
// an amount of money ("1500 dollars", "2500 Euros", "1999 yen").
constexpr std::array<std::string_view, 11> currencyWords = {
    "dollars", "dollar", "euros", "euro",  "pounds", "pound",
    "cents",   "cent",   "pence", "penny", "yen",
};

// Whether a currency's name follows at `at`, directly or after one space, as a whole word in any
// letter case.
bool currencyWordFollows(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == ' ') {
        ++at;
    }
    const std::string_view rest = text.substr(std::min(at, text.size()));
    for (const std::string_view word : currencyWords) {
        if (rest.size() < word.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i) {
            same = (rest[i] | 0x20) == word[i];
        }
        const bool wholeWord =
            rest.size() == word.size() || !(isAsciiLetter(rest[word.size()]) ||
                                            isDigit(rest[word.size()]) || rest[word.size()] == '_');
        if (same && wholeWord) {
            return true;
        }
    }
    return false;
}

// The amount after "$" as dollars and cents (see expandDollars): each count as its digits, or,
// with `inWords`, already read as a count with the number step's padding.
void appendDollars(std::string& out, std::string_view amount, bool inWords) {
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
        out += ' ';
        if (inWords) {
            appendCountedAmount(out, amount);
        } else {
            out += amount;
        }
        out += " dollars ";
        return;
    }
    const std::string dollars = moneyDigits(parts[0]);
    const std::string cents = parts.size() == 2 ? moneyDigits(parts[1]) : "0";
    const auto appendPiece = [&out, inWords](const std::string& count, std::string_view unit,
                                             std::string_view units) {
        if (inWords) {
            appendCountWords(out, count);
        } else {
            out += count;
        }
        out.append(" ").append(count == "1" ? unit : units);
    };
    if (dollars == "0" && cents == "0") {
        out += " zero dollars ";
        return;
    }
    out += ' ';
    if (dollars != "0") {
        appendPiece(dollars, "dollar", "dollars");
        if (cents != "0") {
            out += ", ";
        }
    }
    if (cents != "0") {
        appendPiece(cents, "cent", "cents");
    }
    out += ' ';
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

// The two digits of pence or cents after the amount ending at `at`: "." and exactly two digits,
// no digit after them; empty otherwise.
std::string_view minorUnitsAt(std::string_view text, std::size_t at) {
    if (at + 2 < text.size() && text[at] == '.' && isDigit(text[at + 1]) && isDigit(text[at + 2]) &&
        (at + 3 == text.size() || !isDigit(text[at + 3]))) {
        return text.substr(at + 1, 2);
    }
    return {};
}

// Whether a run of digits (and commas) is worth nothing: "0", "00", ",0".
bool isZeroAmount(std::string_view amount) {
    return amount.find_first_not_of("0,") == std::string_view::npos;
}

// "£([0-9,]*[0-9]+)": the amount, then " pounds" (" pound" for 1). Pence written after it
// (".20") are read after the pounds as British speakers say them ("three pounds twenty"), alone
// with " pence" when there are no pounds ("£0.50"), and not at all when they are "00".
Scanned poundsAt(std::string_view text, std::size_t at, std::string& out) {
    if (!text.substr(at).starts_with(poundSign)) {
        return {at + 1, false};
    }
    const std::size_t amountStart = at + poundSign.size();
    const std::string_view amount = amountAfter(text, amountStart, isDigitOrComma);
    if (amount.empty()) {
        return {amountStart, false};
    }
    const std::size_t amountEnd = amountStart + amount.size();
    const std::string_view pence = minorUnitsAt(text, amountEnd);
    if (!pence.empty() && isZeroAmount(amount) && pence != "00") {
        appendCountWords(out, pence);
        out.append(pence == "01" ? " penny" : " pence");
        return {amountEnd + 3, true};
    }
    appendCountedAmount(out, amount);
    out.append(amount == "1" ? " pound" : " pounds");
    if (pence.empty()) {
        return {amountEnd, true};
    }
    if (pence != "00") {
        // Two digits are never a year: they are left to the later steps, as the text after
        // them may still join them.
        out.append(" ").append(pence);
    }
    return {amountEnd + 3, true};
}

// "\$([0-9.,]*[0-9]+)": the amount as dollars and cents, in words.
Scanned dollarsAt(std::string_view text, std::size_t at, std::string& out) {
    const std::string_view amount = amountAfter(text, at + 1, isDigitDotOrComma);
    if (amount.empty()) {
        return {at + 1, false};
    }
    appendDollars(out, amount, true);
    return {at + 1 + amount.size(), true};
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

constexpr std::string_view fullWidthPercentSign = "\xEF\xBC\x85";  // U+FF05

// The bytes of the percent sign (ASCII or full-width) at `at`; 0 when there is none.
std::size_t percentSignLength(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '%') {
        return 1;
    }
    return text.substr(at).starts_with(fullWidthPercentSign) ? fullWidthPercentSign.size() : 0;
}

// " point ", then the digits after the point one by one (" point  one four one six "), then
// " percent" when a percent sign follows (taken with it); returns where the reading ends.
std::size_t appendPointAndDigits(std::string& out, std::string_view text, std::size_t at,
                                 std::string_view digits) {
    appendPointWords(out, digits);
    std::size_t end = at + 1 + digits.size();
    if (const std::size_t sign = percentSignLength(text, end); sign > 0) {
        out += " percent";
        end += sign;
    }
    return end;
}

// Whether the byte at `at` starts the text or follows white space (a no-break space too) or a
// mark that opens or introduces a value, where a sign or a point cannot join two words.
bool followsSpaceOrOpeningMark(std::string_view text, std::size_t at) {
    return at == 0 ||
           std::string_view(" \t\n\r\f\v([{<=\"'/:;,~").find(text[at - 1]) !=
               std::string_view::npos ||
           text.substr(0, at).ends_with("\xC2\xA0");
}

// Whether a point at `at` opens a number written without its whole part (".5"): at the start,
// after white space or an opening mark, so that "1..2", "v.5" and "file.5" stay as they are.
bool opensBareFraction(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && isDigit(text[at + 1]) && followsSpaceOrOpeningMark(text, at);
}

// "([0-9]+\.[0-9]+)": the whole part left for the number step, the point read as " point " and
// the digits after it one by one ("3.1416" is three point one four one six, "0.05" zero point
// zero five); a point with no whole part before it (".5") reads the same. A percent sign right
// after the digits is read with them, since they are words by the time the percent step runs.
Scanned decimalAt(std::string_view text, std::size_t at, std::string& out) {
    if (text[at] == '.') {
        if (!opensBareFraction(text, at)) {
            return {at + 1, false};
        }
        return {appendPointAndDigits(out, text, at,
                                     text.substr(at + 1, digitsEnd(text, at + 1) - at - 1)),
                true};
    }
    const auto [whole, fraction] = digitRunPairAt(text, at, '.');
    if (fraction.empty()) {
        return {at + whole.size(), false};
    }
    if (currencyWordFollows(text, at + whole.size() + 1 + fraction.size())) {
        appendCountWords(out, whole);
    } else {
        out.append(whole);
    }
    return {appendPointAndDigits(out, text, at + whole.size(), fraction), true};
}

// "([0-9.,]*[0-9]+%)": a run of digits, dots and commas that ends in a digit, then "%". Every
// start inside the run ends at the same place, so the run's first byte decides for all.
// The full-width sign ("％") reads as the ASCII one.
Scanned percentAt(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t sign = runEnd(text, at, isDigitDotOrComma);
    const std::size_t signLength = percentSignLength(text, sign);
    if (signLength == 0 || !isDigit(text[sign - 1])) {
        return {sign, false};
    }
    out.append(text.substr(at, sign - at)).append(" percent");
    return {sign + signLength, true};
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

// "[0-9]+": the run as a number; as a count, never a year, before a currency's name ("1500
// dollars").
Scanned numberAt(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t end = digitsEnd(text, at);
    if (currencyWordFollows(text, end)) {
        appendCountWords(out, text.substr(at, end - at));
    } else {
        appendNumberWords(out, text.substr(at, end - at));
    }
    return {end, true};
}

// The separators of space-grouped thousands ("1 000"): a space, a no-break space, a narrow
// no-break space or a thin space; the bytes of the one at `at`, 0 when there is none.
std::size_t groupSeparatorLength(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == ' ') {
        return 1;
    }
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\xC2\xA0")) {
        return 2;
    }
    return rest.starts_with("\xE2\x80\xAF") || rest.starts_with("\xE2\x80\x89") ? 3 : 0;
}

// Thousands grouped by spaces ("1 000", "10 000 000"), joined into one run for the later steps:
// a lead of one to three digits, not "0…", then groups of exactly three digits after single
// separators. Anything that makes the grouping doubtful leaves the whole chain as written: a
// chain that goes on with a group of another length ("555 123 4567"), that starts after a
// letter, a point or a comma, or that ends against a letter or a comma and a digit ("1 000m").
// The scan always moves past the whole chain, so no run is read twice.
Scanned spaceGroupedAt(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t leadEnd = digitsEnd(text, at);
    std::size_t end = leadEnd;
    std::size_t groups = 0;
    bool doubtful =
        leadEnd - at > 3 || text[at] == '0' ||
        (at > 0 && (isAsciiLetter(text[at - 1]) || text[at - 1] == '.' || text[at - 1] == ','));
    for (;;) {
        const std::size_t separator = groupSeparatorLength(text, end);
        if (separator == 0 || end + separator >= text.size() || !isDigit(text[end + separator])) {
            break;
        }
        const std::size_t groupEnd = digitsEnd(text, end + separator);
        if (groupEnd - (end + separator) != 3) {
            doubtful = true;
            end = groupEnd;
            break;
        }
        end = groupEnd;
        ++groups;
    }
    if (end < text.size() &&
        (isAsciiLetter(text[end]) ||
         (text[end] == ',' && end + 1 < text.size() && isDigit(text[end + 1])))) {
        doubtful = true;
    }
    if (groups == 0 || doubtful) {
        return {end, false};
    }
    for (std::size_t i = at; i < end; ++i) {
        if (isDigit(text[i])) {
            out += text[i];
        }
    }
    return {end, true};
}

constexpr std::string_view minusSign = "\xE2\x88\x92";  // U+2212

// The bytes of a vulgar fraction ("½", "¾", "⅓" …) at `at`, and its words alone and after a
// whole number ("one half", "a half": "one and a half"); none when there is no such fraction.
struct VulgarFraction {
    std::size_t length = 0;
    std::string_view alone;
    std::string_view afterWhole;
};

VulgarFraction vulgarFractionAt(std::string_view text, std::size_t at) {
    static constexpr std::array<VulgarFraction, 3> latin1 = {{
        {2, "one quarter", "a quarter"},          // U+00BC
        {2, "one half", "a half"},                // U+00BD
        {2, "three quarters", "three quarters"},  // U+00BE
    }};
    // U+2150 to U+215E; U+215F, a numerator alone, is no fraction.
    static constexpr std::array<VulgarFraction, 15> numberForms = {{
        {3, "one seventh", "a seventh"},
        {3, "one ninth", "a ninth"},
        {3, "one tenth", "a tenth"},
        {3, "one third", "a third"},
        {3, "two thirds", "two thirds"},
        {3, "one fifth", "a fifth"},
        {3, "two fifths", "two fifths"},
        {3, "three fifths", "three fifths"},
        {3, "four fifths", "four fifths"},
        {3, "one sixth", "a sixth"},
        {3, "five sixths", "five sixths"},
        {3, "one eighth", "an eighth"},
        {3, "three eighths", "three eighths"},
        {3, "five eighths", "five eighths"},
        {3, "seven eighths", "seven eighths"},
    }};
    const std::string_view rest = text.substr(at);
    if (rest.size() >= 2 && rest[0] == '\xC2' && rest[1] >= '\xBC' && rest[1] <= '\xBE') {
        return latin1[static_cast<unsigned char>(rest[1]) - 0xBC];
    }
    if (rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x85' && rest[2] >= '\x90' &&
        rest[2] <= '\x9E') {
        return numberForms[static_cast<unsigned char>(rest[2]) - 0x90];
    }
    if (rest.starts_with("\xE2\x86\x89")) {  // U+2189
        return {3, "zero thirds", "zero thirds"};
    }
    return {};
}

// Whether a number starts at `at`: a digit, a point and a digit, or a vulgar fraction.
bool numberStartsAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return false;
    }
    return isDigit(text[at]) ||
           (text[at] == '.' && at + 1 < text.size() && isDigit(text[at + 1])) ||
           vulgarFractionAt(text, at).length > 0;
}

// A minus sign directly before a number, read " minus ": U+2212 always ("5−3" is five minus
// three); the hyphen-minus only where it cannot join two words or numbers, at the start or after
// white space or an opening mark ("-5", "(-5)", "x=-5", but not "5-3", "A-4", "2024-05").
Scanned signAt(std::string_view text, std::size_t at, std::string& out) {
    std::size_t length = 1;
    if (text[at] != '-') {
        if (!text.substr(at).starts_with(minusSign)) {
            return {at + 1, false};
        }
        length = minusSign.size();
    } else if (!followsSpaceOrOpeningMark(text, at)) {
        return {at + 1, false};
    }
    if (!numberStartsAt(text, at + length)) {
        return {at + length, false};
    }
    out += " minus ";
    return {at + length, true};
}

// Whether "am", "pm", "a.m." or "p.m." (any case) follows, after optional spaces, as a word.
bool meridiemFollows(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    if (at >= text.size() || ((text[at] | 0x20) != 'a' && (text[at] | 0x20) != 'p')) {
        return false;
    }
    std::size_t next = at + 1;
    if (next < text.size() && text[next] == '.') {
        ++next;
    }
    if (next >= text.size() || (text[next] | 0x20) != 'm') {
        return false;
    }
    ++next;
    return next == text.size() || !isAsciiLetter(text[next]);
}

// A clock time "h:mm" or "hh:mm" (hours to 23, minutes to 59) read as it is said: "9:00" nine
// o'clock ("thirteen hundred" past twelve and at zero), "10:05" ten oh five, "10:30" ten thirty,
// and the hour alone before am or pm ("9:00 pm"). Not after a digit, point, comma or colon, and
// not before another ":" or "." and a digit ("1:00:00", "9:00.5"), which are no clock times.
Scanned clockTimeAt(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t hourEnd = digitsEnd(text, at);
    const bool startsARun =
        at == 0 || std::string_view(".,:").find(text[at - 1]) == std::string_view::npos;
    if (!startsARun || hourEnd - at > 2 || hourEnd + 1 >= text.size() || text[hourEnd] != ':' ||
        !isDigit(text[hourEnd + 1])) {
        return {hourEnd, false};
    }
    const std::size_t minuteEnd = digitsEnd(text, hourEnd + 1);
    const bool followedByMore = minuteEnd + 1 < text.size() &&
                                (text[minuteEnd] == ':' || text[minuteEnd] == '.') &&
                                isDigit(text[minuteEnd + 1]);
    if (minuteEnd - hourEnd != 3 || followedByMore) {
        return {hourEnd, false};
    }
    const int hour =
        hourEnd - at == 1 ? text[at] - '0' : (text[at] - '0') * 10 + text[at + 1] - '0';
    const int minute = (text[hourEnd + 1] - '0') * 10 + text[hourEnd + 2] - '0';
    if (hour > 23 || minute > 59) {
        return {hourEnd, false};
    }
    out.append(" ").append(cardinalWords(hour));
    if (minute == 0) {
        if (!meridiemFollows(text, minuteEnd)) {
            out += hour >= 1 && hour <= 12 ? " o'clock" : " hundred";
        }
    } else {
        out.append(minute < 10 ? " oh " : " ").append(cardinalWords(minute));
    }
    out += ' ';
    return {minuteEnd, true};
}

// A vulgar fraction, alone ("½" one half) or after a whole number, directly or after one space
// ("1½", "1 ½": one and a half; "2¾": two and three quarters), with a percent sign after it
// read too. The whole number is read as a count, never as a year.
Scanned vulgarFractionScan(std::string_view text, std::size_t at, std::string& out) {
    std::size_t wholeEnd = at;
    std::size_t fraction = at;
    if (isDigit(text[at])) {
        wholeEnd = digitsEnd(text, at);
        fraction = wholeEnd;
        if (vulgarFractionAt(text, fraction).length == 0 && fraction < text.size() &&
            text[fraction] == ' ') {
            ++fraction;
        }
    }
    const VulgarFraction found = vulgarFractionAt(text, fraction);
    if (found.length == 0) {
        return {std::max(wholeEnd, at + 1), false};
    }
    if (wholeEnd > at) {
        out.append(" ").append(digitRunWords(text.substr(at, wholeEnd - at)));
        out.append(" and ").append(found.afterWhole).append(" ");
    } else {
        out.append(" ").append(found.alone).append(" ");
    }
    std::size_t end = fraction + found.length;
    if (const std::size_t sign = percentSignLength(text, end); sign > 0) {
        out += " percent";
        end += sign;
    }
    return {end, true};
}

// A currency: its sign's bytes, its unit in the singular and the plural, and its minor unit
// (none for the yen).
struct Currency {
    std::string_view sign;
    std::string_view unit;
    std::string_view units;
    std::string_view minorUnit;
    std::string_view minorUnits;
};

constexpr std::array<Currency, 5> currencies = {{
    {"$", "dollar", "dollars", "cent", "cents"},
    {"\xE2\x82\xAC", "euro", "euros", "cent", "cents"},  // U+20AC
    {"\xC2\xA3", "pound", "pounds", "penny", "pence"},   // U+00A3
    {"\xC2\xA5", "yen", "yen", "", ""},                  // U+00A5
    {"\xEF\xBF\xA5", "yen", "yen", "", ""},              // U+FFE5, full-width
}};

const Currency* currencyAt(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    for (const Currency& currency : currencies) {
        if (rest.starts_with(currency.sign)) {
            return &currency;
        }
    }
    return nullptr;
}

// The amount "[0-9]+(\.[0-9]+)?" of a currency in words, each count read as a count: two digits
// after the point are the minor unit (" five euros, fifty cents ", " fifty cents ", pounds as
// " three pounds twenty "); other digits after the point, or a currency without a minor unit,
// stay a decimal number before the unit (" one point five euros "). Returns where the amount
// ends.
std::size_t appendAmount(std::string& out, std::string_view text, std::size_t at,
                         const Currency& currency) {
    const std::size_t wholeEnd = digitsEnd(text, at);
    const std::string_view whole = text.substr(at, wholeEnd - at);
    const std::string_view minor =
        currency.minorUnit.empty() ? std::string_view() : minorUnitsAt(text, wholeEnd);
    std::size_t end = wholeEnd;
    if (minor.empty() && wholeEnd + 1 < text.size() && text[wholeEnd] == '.' &&
        isDigit(text[wholeEnd + 1])) {
        end = digitsEnd(text, wholeEnd + 1);
    }
    if (!minor.empty()) {
        end = wholeEnd + 3;
    }
    const std::string_view amount = text.substr(at, end - at);
    const bool pounds = currency.unit == "pound";
    if (!minor.empty() && minor != "00" && isZeroAmount(whole)) {
        out += ' ';
        appendCountWords(out, minor);
        out.append(" ").append(minor == "01" ? currency.minorUnit : currency.minorUnits);
        out += ' ';
        return end;
    }
    const std::string_view major = minor.empty() ? amount : whole;
    out += ' ';
    appendCountedAmount(out, major);
    out.append(" ").append(major == "1" ? currency.unit : currency.units);
    if (!minor.empty() && minor != "00") {
        if (pounds) {
            out += ' ';
            appendCountWords(out, minor);
        } else {
            out += ", ";
            appendCountWords(out, minor);
            out.append(" ").append(minor == "01" ? currency.minorUnit : currency.minorUnits);
        }
    }
    out += ' ';
    return end;
}

// "€", "¥" and the full-width "￥" before an amount ("€5", "￥100").
Scanned currencyBeforeAt(std::string_view text, std::size_t at, std::string& out) {
    const Currency* currency = currencyAt(text, at);
    if (currency == nullptr || currency->sign == "$" || currency->sign == poundSign) {
        return {at + 1, false};
    }
    const std::size_t amountStart = at + currency->sign.size();
    if (amountStart >= text.size() || !isDigit(text[amountStart])) {
        return {amountStart, false};
    }
    return {appendAmount(out, text, amountStart, *currency), true};
}

// An amount with its currency sign after it, directly or after one space ("5€", "20 $",
// "3.50 £", "100￥").
Scanned currencyAfterAt(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t wholeEnd = digitsEnd(text, at);
    if (at > 0 && (text[at - 1] == '.' || text[at - 1] == ',')) {
        return {wholeEnd, false};
    }
    std::size_t amountEnd = wholeEnd;
    if (wholeEnd + 1 < text.size() && text[wholeEnd] == '.' && isDigit(text[wholeEnd + 1])) {
        amountEnd = digitsEnd(text, wholeEnd + 1);
    }
    const std::size_t sign =
        amountEnd < text.size() && text[amountEnd] == ' ' ? amountEnd + 1 : amountEnd;
    const Currency* currency = currencyAt(text, sign);
    if (currency == nullptr) {
        return {wholeEnd, false};
    }
    appendAmount(out, text, at, *currency);
    return {sign + currency->sign.size(), true};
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

bool holdsVulgarFraction(std::string_view text) {
    for (std::size_t at = text.find_first_of("\xC2\xE2"); at != std::string_view::npos;
         at = text.find_first_of("\xC2\xE2", at + 1)) {
        if (vulgarFractionAt(text, at).length > 0) {
            return true;
        }
    }
    return false;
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
    // Every step needs an ASCII digit or a vulgar fraction: text without either, or without
    // anything that could become a digit, is spared the scans.
    if (ascii && text.find_first_of(asciiDigits) == std::string_view::npos) {
        return std::string(text);
    }
    std::string result = ascii ? std::string(text) : withAsciiDigits(text);
    if (result.find_first_of(asciiDigits) == std::string::npos && !holdsVulgarFraction(result)) {
        return result;
    }
    // Each step reads every byte of the text a bounded number of times, so the whole stays
    // linear in its length.
    result = rewritingMatches(result, asciiDigits, spaceGroupedAt);
    result = rewritingMatches(result, asciiDigits, groupedDigitsAt);
    result = rewritingMatches(result, "-\xE2", signAt);
    result = rewritingMatches(result, asciiDigits, clockTimeAt);
    result = rewritingMatches(result, "0123456789\xC2\xE2", vulgarFractionScan);
    result = rewritingMatches(result, poundSign.substr(0, 1), poundsAt);
    result = rewritingMatches(result, "$", dollarsAt);
    result = rewritingMatches(result, "\xC2\xE2\xEF", currencyBeforeAt);
    result = rewritingMatches(result, asciiDigits, currencyAfterAt);
    result = rewritingMatches(result, asciiDigits, fractionAt);
    result = rewritingMatches(result, "0123456789.", decimalAt);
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
    std::string expanded;
    appendDollars(expanded, amount, false);
    return expanded;
}

}  // namespace sonavex::LuxTtsEnglishNormalizer

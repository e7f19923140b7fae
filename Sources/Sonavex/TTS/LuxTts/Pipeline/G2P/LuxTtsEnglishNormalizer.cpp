#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/RegularExpression.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsNumberSpeller.h"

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

// Each digit's cardinal, separated by single spaces.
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

// The cardinal of a digit run, read digit by digit when it does not fit 64 bits.
std::string digitRunWords(std::string_view digits) {
    const std::optional<std::int64_t> value = platform::text::wholeNumber<std::int64_t>(digits);
    return value ? cardinalWords(*value) : digitWords(digits);
}

// A dollar or cent part as plain digits: its value, or the run as written when too long for 64
// bits; "0" when empty or not a digit run.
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
    // Copied again only for a mark the text holds: a long text is not copied once per mark.
    for (const auto& [from, to] : punctuationPairs) {
        if (mapped.find(from) != std::string::npos) {
            mapped = replacingEvery(mapped, from, to);
        }
    }
    return mapped;
}

std::string normalizeNumbers(std::string_view text) {
    return Numbers::readNumbersKeepingIllFormedBytes(text, luxTtsNumberSpeller());
}

std::string countWords(std::string_view digits) {
    // Written into one string: a long run's words are never copied.
    std::string words = " ";
    if (const std::optional<std::int64_t> value =
            platform::text::wholeNumber<std::int64_t>(digits)) {
        words += cardinalWords(*value);
    } else {
        appendDigitByDigitWords(words, digits);
    }
    words += ' ';
    return words;
}

std::string digitWords(std::string_view digits) {
    std::string words;
    appendDigitByDigitWords(words, digits);
    return words;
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
    const std::string cents = parts.size() == 2 ? moneyDigits(parts[1]) : "";
    return moneyPhrase(moneyDigits(parts[0]), cents, Numbers::Currency::dollar, true,
                       MoneyCounts::digits);
}

}  // namespace sonavex::LuxTtsEnglishNormalizer

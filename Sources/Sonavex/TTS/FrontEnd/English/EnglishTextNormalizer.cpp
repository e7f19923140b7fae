#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralScanning.h"

namespace sonavex::EnglishTextNormalizer {

namespace {

namespace text = platform::text;
namespace words = Numbers::EnglishNumberWords;
using text::RegularExpression;
using Groups = std::vector<std::string>;

const RegularExpression& romanParenthesizedRegex() {
    static const RegularExpression expression(
        R"((?<!\p{L})\(([ivx]{1,7}|[IVX]{1,7})\)(?![\p{L}0-9]))");
    return expression;
}

const RegularExpression& romanEnumeratorRegex() {
    static const RegularExpression expression(
        R"((^[ \t]*|[;:,.]\s)([ivx]{1,7}|[IVX]{1,7})(\)(?![\p{L}0-9])|\.(?=\s)))",
        {.anchorsMatchLines = true});
    return expression;
}

const RegularExpression& meridiemTimeRegex() {
    static const RegularExpression expression(
        R"((?<![A-Za-z0-9.,:])(1[0-2]|[1-9]):([0-5][0-9])\s*([AaPp])(?:\.[Mm]\.?|[Mm])(?![A-Za-z]))");
    return expression;
}

const RegularExpression& decadeRegex() {
    static const RegularExpression expression(
        R"((?<![A-Za-z0-9.,:])'?([0-9]{4}|[0-9]{2})s(?![A-Za-z0-9]))");
    return expression;
}

const RegularExpression& decimalRegex() {
    static const RegularExpression expression(
        R"((?<![A-Za-z0-9.,:])([0-9]+)\.([0-9]+)(?![A-Za-z0-9])(?![.,:][0-9]))");
    return expression;
}

const RegularExpression& ordinalRegex() {
    static const RegularExpression expression(
        R"((?<![A-Za-z0-9.,:])([0-9]+)(st|nd|rd|th)(?![A-Za-z]))");
    return expression;
}

const RegularExpression& leadingZeroRegex() {
    static const RegularExpression expression(
        R"((?<![A-Za-z0-9.,:])(0[0-9]+)(?![A-Za-z0-9])(?![.,:][0-9]))");
    return expression;
}

const RegularExpression& yearRegex() {
    static const RegularExpression expression(
        R"((?<![A-Za-z0-9.,:])([0-9]{4})(?![A-Za-z0-9])(?![.,:][0-9]))");
    return expression;
}

const RegularExpression& cardinalRegex() {
    static const RegularExpression expression(
        R"((?<![A-Za-z0-9.,:])([0-9]+)(?![A-Za-z0-9])(?![.,:][0-9]))");
    return expression;
}

// Whether the text may hold a roman enumerator: each one ends in ")" or in a "." right after
// its last letter, so text with neither is spared both searches.
bool mayHoldRomanEnumerator(std::string_view source) {
    if (source.find(')') != std::string_view::npos) {
        return true;
    }
    for (auto stop = source.find('.'); stop != std::string_view::npos;
         stop = source.find('.', stop + 1)) {
        if (stop > 0 &&
            std::string_view("ivxIVX").find(source[stop - 1]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The value of a roman numeral from 1 to 39, read in upper case; none otherwise.
std::optional<int> romanValue(std::string_view token) {
    return Numbers::romanNumeralValue(text::uppercased(token));
}

std::optional<std::string> spellRoman(const std::string& token, bool force) {
    if (!force && !isSelfEvidentEnumerator(token)) {
        return std::nullopt;
    }
    const auto value = romanValue(token);
    if (!value) {
        return std::nullopt;
    }
    return words::cardinal(std::to_string(*value));
}

std::optional<std::string> spellMeridiemTime(const Groups& groups) {
    // Read as a bare clock time, "o'clock" and all, before the meridiem.
    Numbers::ClockTime time;
    time.hours = text::wholeNumber<int>(groups[1]).value_or(0);
    time.minutes = text::wholeNumber<int>(groups[2]).value_or(0);
    return words::clockTime(time, words::phonemizerWording) +
           (text::lowercasedASCII(groups[3]) == "p" ? " p m" : " a m");
}

std::optional<std::string> spellDecade(const Groups& groups) {
    return words::decade(groups[1]);
}

std::optional<std::string> spellDecimal(const Groups& groups) {
    return words::cardinal(groups[1]) + " point " + words::digitByDigit(groups[2]);
}

std::optional<std::string> spellOrdinal(const Groups& groups) {
    if (text::lowercasedASCII(groups[2]) != words::ordinalSuffix(groups[1])) {
        return std::nullopt;
    }
    return words::ordinal(groups[1]);
}

std::optional<std::string> spellLeadingZeros(const Groups& groups) {
    return words::digitByDigit(groups[1]);
}

std::optional<std::string> spellYear(const Groups& groups) {
    const auto year = text::wholeNumber<std::int64_t>(groups[1]);
    if (!year || *year < 1000 || *year > 2099) {
        return std::nullopt;
    }
    return words::year(groups[1]);
}

std::optional<std::string> spellCardinal(const Groups& groups) {
    return words::cardinal(groups[1]);
}

}  // namespace

std::string apply(const RegularExpression& expression, std::string_view source,
                  const MatchTransform& transform) {
    const auto matches = expression.matchesFromLast(source);
    if (matches.empty()) {
        return std::string(source);
    }
    // The transforms run from the last match to the first; the text is then put together
    // front to back in one pass, since splicing into a long text once per match would move
    // its tail every time.
    std::vector<std::optional<std::string>> replacements;
    replacements.reserve(matches.size());
    Groups groups;
    for (const auto& match : matches) {
        groups.assign(1, std::string(source.substr(match.range.offset, match.range.length)));
        for (const auto& group : match.groups) {
            groups.emplace_back(group ? source.substr(group->offset, group->length)
                                      : std::string_view());
        }
        replacements.push_back(transform(groups));
    }
    std::string rewritten;
    rewritten.reserve(source.size());
    std::size_t copied = 0;
    for (std::size_t index = matches.size(); index-- > 0;) {
        const auto& range = matches[index].range;
        if (const auto& replacement = replacements[index]) {
            rewritten.append(source.substr(copied, range.offset - copied));
            rewritten += *replacement;
            copied = range.end();
        }
    }
    rewritten.append(source.substr(copied));
    return rewritten;
}

bool containsDigit(std::string_view value) {
    return std::ranges::any_of(text::unicodeScalars(value), &text::hasNumericType);
}

bool isSelfEvidentEnumerator(std::string_view token) {
    if (token.empty() || text::lowercased(token) != token) {
        return false;
    }
    return token == "i" ||
           (token.size() >= 2 && token.find_first_not_of('x') != std::string_view::npos);
}

std::vector<std::string> romanEnumeratorMatches(std::string_view source) {
    std::vector<std::string> candidates;
    if (!mayHoldRomanEnumerator(source)) {
        return candidates;
    }
    const auto collect = [&](const RegularExpression& expression, std::size_t group) {
        for (const auto& match : expression.matches(source)) {
            const auto& range = match.groups[group];
            if (!range) {
                continue;
            }
            std::string token(source.substr(range->offset, range->length));
            if (romanValue(token)) {
                candidates.push_back(std::move(token));
            }
        }
    };
    collect(romanParenthesizedRegex(), 0);
    collect(romanEnumeratorRegex(), 1);
    return candidates;
}

std::string spellRomanEnumerators(std::string_view source) {
    const auto candidates = romanEnumeratorMatches(source);
    if (candidates.empty()) {
        return std::string(source);
    }
    const bool force = candidates.size() >= 2;
    const std::string parenthesized =
        apply(romanParenthesizedRegex(), source, [&](const Groups& groups) {
            const auto words = spellRoman(groups[1], force);
            return words ? std::optional("(" + *words + ")") : std::nullopt;
        });
    return apply(romanEnumeratorRegex(), parenthesized, [&](const Groups& groups) {
        const auto words = spellRoman(groups[2], force);
        return words ? std::optional(groups[1] + *words + groups[3]) : std::nullopt;
    });
}

std::string spellNumericForms(std::string_view source) {
    struct Pass {
        const RegularExpression& (*expression)();
        std::optional<std::string> (*transform)(const Groups&);
    };
    static constexpr std::array<Pass, 7> passes = {{
        {&meridiemTimeRegex, &spellMeridiemTime},
        {&decadeRegex, &spellDecade},
        {&decimalRegex, &spellDecimal},
        {&ordinalRegex, &spellOrdinal},
        {&leadingZeroRegex, &spellLeadingZeros},
        {&yearRegex, &spellYear},
        {&cardinalRegex, &spellCardinal},
    }};
    // Every pass needs an ASCII digit: most prose is spared seven searches.
    if (std::ranges::none_of(source, [](char byte) { return byte >= '0' && byte <= '9'; })) {
        return std::string(source);
    }
    std::string rewritten(source);
    for (const Pass& pass : passes) {
        rewritten = apply(pass.expression(), rewritten, pass.transform);
    }
    return rewritten;
}

std::string normalize(std::string_view source) {
    // Most text holds no roman enumerator and is read as the caller wrote it, with no copy made.
    const std::string enumerated =
        mayHoldRomanEnumerator(source) ? spellRomanEnumerators(source) : std::string();
    const std::string_view written = enumerated.empty() ? source : std::string_view(enumerated);
    return Numbers::readNumbersKeepingIllFormedBytes(written, Numbers::englishNumberSpeller());
}

}  // namespace sonavex::EnglishTextNormalizer

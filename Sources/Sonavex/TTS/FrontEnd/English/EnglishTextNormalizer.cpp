#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"

#include <algorithm>
#include <array>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/English/NumericFormsSpeller.h"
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

// The place before the marker (a line's start, or one of ";:,." and a blank), the marker, what
// closes it, and the capital that opens the word after it, if one does.
const RegularExpression& romanEnumeratorRegex() {
    static const RegularExpression expression(
        R"((^[ \t]*|[;:,.]\s)([ivx]{1,7}|[IVX]{1,7})(\)(?![\p{L}0-9])|\.(?=\s))(?=[ \t]*(\p{Lu})?))",
        {.anchorsMatchLines = true});
    return expression;
}

// Whether the text may hold a roman enumerator: each one is a run of the letters i, v and x that
// ends in ")" or in "." and starts after "(", at a line's start or after a blank (the blanks that
// open a line, or the one after a point or a colon); text with none is spared every search, so
// that "ls(1)", "Linux." and "(see above)" cost a look where they stand. A byte beyond ASCII
// before the run may be a blank or a line's end too.
bool mayHoldRomanEnumerator(std::string_view source) {
    const auto endsEnumerator = [source](std::size_t end) {
        std::size_t start = end;
        while (start > 0 &&
               std::string_view("ivxIVX").find(source[start - 1]) != std::string_view::npos) {
            --start;
        }
        if (start == end) {
            return false;
        }
        const auto before = start > 0 ? static_cast<unsigned char>(source[start - 1]) : ' ';
        return before == '(' || before == ' ' || (before >= '\t' && before <= '\r') ||
               before >= 0x80;
    };
    for (const char close : {')', '.'}) {
        for (auto at = source.find(close); at != std::string_view::npos;
             at = source.find(close, at + 1)) {
            if (endsEnumerator(at)) {
                return true;
            }
        }
    }
    return false;
}

// The value of a roman numeral from 1 to 39, read in upper case; none otherwise.
std::optional<int> romanValue(std::string_view token) {
    return Numbers::romanNumeralValue(text::uppercased(token));
}

// Where an enumerator stands, from the place before it and what follows it: after a point and a
// blank it ends a sentence or follows a name's initial ("R. V. Jones"), and is no list's item; a
// capital alone with a point before a word a capital opens, at a line's start, is a list's item
// only where the list holds the numeral before or after it ("I. Introduction" before "II.
// Methods"), else a name's initial ("V. Rice met").
enum class EnumeratorPlace { listItem, initialShaped, afterSentence };

EnumeratorPlace placeOf(const Groups& groups) {
    if (groups[1].starts_with('.')) {
        return EnumeratorPlace::afterSentence;
    }
    return groups[2].size() == 1 && groups[3] == "." && !groups[4].empty()
               ? EnumeratorPlace::initialShaped
               : EnumeratorPlace::listItem;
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
    if (!mayHoldRomanEnumerator(source)) {
        return std::string(source);
    }
    // A list's items are counted, so that every item of a list of two or more is read: the
    // markers in brackets and those that open a line or follow one of ";:," and a blank. One after
    // a sentence's end reads as it reads alone, whatever the text around it holds, and a capital
    // shaped as an initial is an item only after the list's item before it or before its item
    // after it ("I. Introduction" before "II. Methods", "V. Discussion" after "IV. Results").
    std::size_t parenthesizedItems = 0;
    apply(romanParenthesizedRegex(), source, [&](const Groups& groups) {
        parenthesizedItems += romanValue(groups[1]).has_value() ? 1 : 0;
        return std::nullopt;
    });
    struct Enumerator {
        EnumeratorPlace place;
        int value;
    };
    std::vector<Enumerator> enumerators;
    apply(romanEnumeratorRegex(), source, [&](const Groups& groups) {
        enumerators.push_back({placeOf(groups), romanValue(groups[2]).value_or(0)});
        return std::nullopt;
    });
    // The matches come last first.
    std::ranges::reverse(enumerators);
    constexpr std::size_t values = 41;
    std::array<std::size_t, values> firstAt{};
    std::array<std::size_t, values> lastAt{};
    firstAt.fill(enumerators.size());
    for (std::size_t at = 0; at < enumerators.size(); ++at) {
        const auto& [place, value] = enumerators[at];
        if (place != EnumeratorPlace::afterSentence && value > 0) {
            const auto index = static_cast<std::size_t>(value);
            firstAt[index] = std::min(firstAt[index], at);
            lastAt[index] = at;
        }
    }
    std::vector<bool> listed(enumerators.size());
    std::size_t items = parenthesizedItems;
    for (std::size_t at = 0; at < enumerators.size(); ++at) {
        const auto& [place, value] = enumerators[at];
        const auto index = static_cast<std::size_t>(value);
        listed[at] = value > 0 && (place == EnumeratorPlace::listItem ||
                                   (place == EnumeratorPlace::initialShaped &&
                                    (firstAt[index - 1] < at || lastAt[index + 1] > at)));
        items += listed[at] ? 1 : 0;
    }
    const bool force = items >= 2;
    const std::string parenthesized =
        apply(romanParenthesizedRegex(), source, [&](const Groups& groups) {
            const auto words = spellRoman(groups[1], force);
            return words ? std::optional("(" + *words + ")") : std::nullopt;
        });
    // The markers are met last first again: the brackets' words hold none.
    std::size_t at = enumerators.size();
    return apply(romanEnumeratorRegex(), parenthesized, [&](const Groups& groups) {
        const bool item = at > 0 && listed[--at];
        const auto words = spellRoman(groups[2], force && item);
        return words ? std::optional(groups[1] + *words + groups[3]) : std::nullopt;
    });
}

std::string spellNumericForms(std::string_view source) {
    static const NumericFormsSpeller speller;
    return Numbers::readNumbersKeepingIllFormedBytes(source, speller);
}

std::string normalize(std::string_view source) {
    // Most text holds no roman enumerator and is read as the caller wrote it, with no copy made.
    const std::string enumerated =
        mayHoldRomanEnumerator(source) ? spellRomanEnumerators(source) : std::string();
    const std::string_view written = enumerated.empty() ? source : std::string_view(enumerated);
    return Numbers::readNumbersKeepingIllFormedBytes(written, Numbers::englishNumberSpeller());
}

}  // namespace sonavex::EnglishTextNormalizer

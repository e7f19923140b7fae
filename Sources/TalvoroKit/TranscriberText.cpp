/*
 * Measures how alike two words are and rewrites a transcript so that the user's terms appear as
 * the user spells them. For the casing, each term is cut into words, the words are made into a
 * pattern, and the pattern's matches are replaced in the text the previous term left behind. A
 * term without a single word yields no pattern and changes nothing. No state is kept between
 * calls.
 */
#include "TalvoroKit/TranscriberText.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/StringUtils.h"
#include "TalvoroKit/TextOperations.h"

namespace talvoro::kit {
namespace {

using platform::text::RegularExpression;

// Each character in its composed form, so that canonically equivalent characters compare equal.
std::vector<std::string> comparableCharacters(std::string_view text) {
    auto characters = platform::text::graphemeClusters(text);
    for (auto& character : characters) {
        character = platform::text::canonicalComposition(character);
    }
    return characters;
}

// Letters and their marks, numbers of every kind, and the apostrophe that holds "don't"
// together.
bool belongsToWord(char32_t scalar) {
    return scalar == U'\'' || platform::text::isAlphanumeric(scalar);
}

// Gathers runs of word scalars. Any other scalar closes the current run, and empty runs are
// dropped, so "New  York-based" gives "New", "York" and "based".
std::vector<std::string> phraseWords(std::string_view phrase) {
    std::vector<std::string> words;
    std::u32string word;
    for (const char32_t scalar : platform::text::unicodeScalars(phrase)) {
        if (belongsToWord(scalar)) {
            word.push_back(scalar);
        } else if (!word.empty()) {
            words.push_back(platform::text::utf8(word));
            word.clear();
        }
    }
    // A phrase that ends in a word has no separator after it to close the last run.
    if (!word.empty()) {
        words.push_back(platform::text::utf8(word));
    }
    return words;
}

// Copies the stretches between matches unchanged and appends the replacement as plain text, so a
// "$1" inside a term has no special meaning. Match offsets index the bytes of `text`, and the
// copying relies on matches that come in ascending order without overlapping.
std::string replacingMatches(std::string_view text, const RegularExpression& pattern,
                             std::string_view replacement) {
    const auto matches = pattern.matches(text);
    if (matches.empty()) {
        return std::string(text);
    }
    std::string replaced;
    replaced.reserve(text.size());
    std::size_t copied = 0;
    for (const auto& match : matches) {
        replaced.append(text.substr(copied, match.range.offset - copied));
        replaced.append(replacement);
        copied = match.range.end();
    }
    replaced.append(text.substr(copied));
    return replaced;
}

}  // namespace

double TranscriberText::similarity(std::string_view first, std::string_view second) {
    const auto a = comparableCharacters(first);
    const auto b = comparableCharacters(second);
    if (a.empty() && b.empty()) {
        return 1.0;
    }
    if (a.empty() || b.empty()) {
        return 0.0;
    }
    // Both lists hold at least one character here, so the divisor below is never zero. "kitten"
    // and "sitting" are 3 edits apart and the longer has 7 characters, which gives 1 - 3/7, about
    // 0.57.
    const int distance = sonavex::StringUtils::levenshteinDistance(a, b);
    return 1.0 - static_cast<double>(distance) / static_cast<double>(std::max(a.size(), b.size()));
}

std::optional<RegularExpression> TranscriberText::phrasePattern(std::string_view phrase) {
    return textops::wholeWordsExpression(phraseWords(phrase), R"(\s,.-)");
}

std::string TranscriberText::applyCanonicalCasing(std::string_view text,
                                                  const std::vector<std::string>& terms) {
    struct Term {
        std::size_t characters;
        const std::string* text;
    };
    std::vector<Term> ordered;
    ordered.reserve(terms.size());
    for (const auto& term : terms) {
        ordered.push_back({platform::text::graphemeClusters(term).size(), &term});
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const Term& lhs, const Term& rhs) {
        return lhs.characters > rhs.characters;
    });
    std::string cased(text);
    for (const auto& term : ordered) {
        if (const auto pattern = phrasePattern(*term.text)) {
            // Each pass reads the result of the passes before it, not the original text, which is
            // why the order of the terms matters.
            cased = replacingMatches(cased, *pattern, *term.text);
        }
    }
    return cased;
}

}  // namespace talvoro::kit

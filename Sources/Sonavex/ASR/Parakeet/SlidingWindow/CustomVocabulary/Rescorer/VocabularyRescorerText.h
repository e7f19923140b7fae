#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/Shared/StringUtils.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

// How the rescorer compares a transcript's words with vocabulary terms as text: the
// normalisation of both sides, the similarity score, a term's normalised forms and the case
// rule of a replacement. Pure functions; the vocabulary rescorer derives from this type, so
// they read as its own members (VocabularyRescorer::stringSimilarity).
struct VocabularyRescorerText {
    // One normalised form of a term: its text or one of its aliases.
    struct NormalizedForm {
        // The form after normalizeForSimilarity.
        std::string normalized;
        // The words in `normalized`.
        int wordCount = 0;
        // The alias as written that gave the form; absent for the term's own text.
        std::optional<std::string> matchedAlias;

        bool operator==(const NormalizedForm&) const = default;
    };

    // Lower-cased alphanumeric runs (categories L, M, N, with "'" and "-") separated by
    // single spaces. A space, tab or line feed separates words; every other character
    // (punctuation, symbols, a carriage return, a no-break space) is dropped, so the letters on
    // both sides join: "U.S.A." becomes "usa".
    static std::string normalizeForSimilarity(std::string_view text);

    // The user-perceived characters of the text. Plain ASCII without CR LF is counted by its
    // bytes, which are one character each.
    static std::size_t characterCount(std::string_view text);

    // The words of a text normalizeForSimilarity gave: its runs of bytes other than a space.
    static int wordCount(std::string_view normalized);

    // 1 - d / m over the lower-cased texts, d their edit distance in user-perceived
    // characters and m the longer one's length; 1 for two empty texts. The texts are not
    // normalised here.
    static float stringSimilarity(std::string_view first, std::string_view second);

    // What stringSimilarity compares of a text: its lower-cased user-perceived characters, each
    // in composed form. A caller comparing one text with many prepares it once.
    static std::vector<std::string> similarityCharacters(std::string_view text);

    // stringSimilarity of two texts given as their similarityCharacters, or as any sequences
    // that stand for them element by element (ids of the characters, say).
    template <typename First, typename Second>
    static float similarityOf(const First& first, const Second& second) {
        const std::size_t longer = std::max(std::size(first), std::size(second));
        if (longer == 0) {
            return 1.0f;
        }
        const int distance = StringUtils::levenshteinDistance(first, second);
        return 1.0f - static_cast<float>(distance) / static_cast<float>(longer);
    }

    // The replacement to write in place of the transcript's word `original`: with its first
    // character upper-cased (full mapping) when `original` starts with an upper-case character
    // and the replacement with a lower-case one; unchanged otherwise. A term written with a
    // capital is never lower-cased.
    static std::string preserveCapitalization(std::string_view original,
                                              std::string_view replacement);

    // The distinct non-empty forms of the term's text and then of each alias, in that order;
    // a form that normalises like an earlier one is left out.
    static std::vector<NormalizedForm> normalizedForms(std::string_view canonicalTerm,
                                                       const std::vector<std::string>& aliases);

    // The forms of a term with the aliases of every term of the vocabulary written alike
    // (same lower-cased text), in vocabulary order, and then its own: a term listed twice
    // shares its aliases.
    static std::vector<NormalizedForm> buildNormalizedForms(
        const CustomVocabularyTerm& term, const CustomVocabularyContext& vocabulary);

    // The normalised text of every term and alias of the vocabulary, empty ones left out.
    static std::unordered_set<std::string> buildVocabularyNormalizedSet(
        const CustomVocabularyContext& vocabulary);
};

// Whether a token piece starts a word: it begins with "▁" (U+2581) or a space.
inline bool isWordBoundary(std::string_view piece) {
    return token_text::startsWord(piece);
}

// The piece without its one leading "▁" or space; any other piece unchanged.
inline std::string_view stripWordBoundaryPrefix(std::string_view piece) {
    return token_text::withoutWordStart(piece);
}

}  // namespace sonavex

template <>
struct std::hash<sonavex::VocabularyRescorerText::NormalizedForm> {
    std::size_t operator()(const sonavex::VocabularyRescorerText::NormalizedForm& form) const;
};

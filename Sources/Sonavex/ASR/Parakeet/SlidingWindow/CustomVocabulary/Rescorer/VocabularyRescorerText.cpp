/*
 * Brings terms and heard words into comparable form and measures how alike they are.
 * normalizeForSimilarity is the base for term forms and for the vocabulary set, so text looked up
 * among them has to pass through it too. stringSimilarity does not normalise: it ignores case but
 * counts punctuation and spacing as they stand. Plain ASCII is handled byte by byte, and other
 * text by grapheme cluster.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"

#include <algorithm>
#include <span>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/StringUtils.h"

namespace sonavex {

namespace {

// ASCII without CR LF, which is one character of two bytes.
bool isSingleByteCharacters(std::string_view text) {
    return platform::text::isASCII(text) && text.find("\r\n") == std::string_view::npos;
}

}  // namespace

// Lowercases, then filters scalar by scalar. Dropped punctuation leaves no space behind, so "U.S.
// Army" becomes "us army" and "A/B" becomes "ab".
std::string VocabularyRescorerText::normalizeForSimilarity(std::string_view text) {
    const std::u32string lower = platform::text::unicodeScalars(platform::text::lowercased(text));
    std::u32string kept;
    kept.reserve(lower.size());
    // Set while the last thing kept was a space, and at the start, so that no space leads
    // and runs of separators give one.
    bool afterSpace = true;
    for (const char32_t scalar : lower) {
        // Apostrophes and hyphens are kept, so "don't" and "re-do" each remain one word.
        if (platform::text::isAlphanumeric(scalar) || scalar == U'\'' || scalar == U'-') {
            kept.push_back(scalar);
            afterSpace = false;
        } else if (scalar == U' ' || scalar == U'\t' || scalar == U'\n') {
            if (!afterSpace) {
                kept.push_back(U' ');
                afterSpace = true;
            }
        }
    }
    // At most the one space after the last word remains to be trimmed.
    if (!kept.empty() && kept.back() == U' ') {
        kept.pop_back();
    }
    return platform::text::utf8(kept);
}

// Counts what a reader sees as characters: "é" is one although it takes two bytes or more, and so
// is a CR LF pair.
std::size_t VocabularyRescorerText::characterCount(std::string_view text) {
    if (isSingleByteCharacters(text)) {
        return text.size();
    }
    return platform::text::graphemeClusters(text).size();
}

// Counts the steps from a space into a word, so "new york" gives 2 and empty text 0. Only the
// space character separates words, which is why the text should be normalised first.
int VocabularyRescorerText::wordCount(std::string_view normalized) {
    int count = 0;
    bool inWord = false;
    for (const char byte : normalized) {
        if (byte == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

std::vector<std::string> VocabularyRescorerText::similarityCharacters(std::string_view text) {
    // In composed form, so that canonically equivalent characters compare equal.
    std::vector<std::string> characters =
        platform::text::graphemeClusters(platform::text::lowercased(text));
    // An "e" followed by a combining acute accent becomes the same string as the single character
    // "é".
    for (std::string& character : characters) {
        character = platform::text::canonicalComposition(character);
    }
    return characters;
}

float VocabularyRescorerText::stringSimilarity(std::string_view first, std::string_view second) {
    // Heard words and terms are mostly plain ASCII, where every byte is a character of its
    // own (but for CR LF); comparing bytes spares splitting both into characters.
    if (isSingleByteCharacters(first) && isSingleByteCharacters(second)) {
        const std::string a = platform::text::lowercasedASCII(first);
        const std::string b = platform::text::lowercasedASCII(second);
        return similarityOf(std::span<const char>(a), std::span<const char>(b));
    }
    return similarityOf(similarityCharacters(first), similarityCharacters(second));
}

// Only the first character can change, and only from lower to upper case: "Heard" and "acme corp"
// give "Acme corp". A replacement that starts with a capital or a digit is returned as given.
std::string VocabularyRescorerText::preserveCapitalization(std::string_view original,
                                                           std::string_view replacement) {
    // Also ensures that both character lists below have a first element.
    if (original.empty() || replacement.empty()) {
        return std::string(replacement);
    }
    const std::vector<std::string> originalCharacters = platform::text::graphemeClusters(original);
    const std::vector<std::string> replacementCharacters =
        platform::text::graphemeClusters(replacement);
    if (!platform::text::isUppercaseCharacter(originalCharacters.front()) ||
        !platform::text::isLowercaseCharacter(replacementCharacters.front())) {
        return std::string(replacement);
    }
    std::string capitalized = platform::text::uppercased(replacementCharacters.front());
    for (std::size_t index = 1; index < replacementCharacters.size(); ++index) {
        capitalized += replacementCharacters[index];
    }
    return capitalized;
}

// The term's own text is added before the aliases and the first of equal forms wins. An alias that
// normalises to the term's text is therefore dropped, and that form carries no alias.
std::vector<VocabularyRescorerText::NormalizedForm> VocabularyRescorerText::normalizedForms(
    std::string_view canonicalTerm, const std::vector<std::string>& aliases) {
    std::vector<NormalizedForm> forms;
    std::unordered_set<std::string> seen;
    const auto add = [&](std::string_view source, std::optional<std::string> alias) {
        std::string normalized = normalizeForSimilarity(source);
        // `seen` receives a copy, because the string itself is still needed for the form.
        if (normalized.empty() || !seen.insert(normalized).second) {
            return;
        }
        // Counted before the push, since the string is moved away there.
        const int words = wordCount(normalized);
        forms.push_back({std::move(normalized), words, std::move(alias)});
    };
    add(canonicalTerm, std::nullopt);
    for (const std::string& alias : aliases) {
        add(alias, alias);
    }
    return forms;
}

// Vocabulary entries whose texts differ only in case pool their aliases, so each of them yields
// forms from the whole pool.
std::vector<VocabularyRescorerText::NormalizedForm> VocabularyRescorerText::buildNormalizedForms(
    const CustomVocabularyTerm& term, const CustomVocabularyContext& vocabulary) {
    std::vector<std::string> aliases;
    for (const CustomVocabularyTerm& other : vocabulary.terms) {
        if (other.textLowercased() == term.textLowercased() && other.aliases()) {
            aliases.insert(aliases.end(), other.aliases()->begin(), other.aliases()->end());
        }
    }
    // The term may not be in the vocabulary itself, so its own aliases are added separately;
    // repeats are dropped in normalizedForms.
    if (term.aliases()) {
        aliases.insert(aliases.end(), term.aliases()->begin(), term.aliases()->end());
    }
    return normalizedForms(term.text(), aliases);
}

// Holds complete phrases, not single words: a term "New York" adds "new york" alone. Texts with
// nothing left after normalising are skipped.
std::unordered_set<std::string> VocabularyRescorerText::buildVocabularyNormalizedSet(
    const CustomVocabularyContext& vocabulary) {
    std::unordered_set<std::string> normalized;
    const auto add = [&](std::string_view text) {
        std::string form = normalizeForSimilarity(text);
        if (!form.empty()) {
            normalized.insert(std::move(form));
        }
    };
    for (const CustomVocabularyTerm& term : vocabulary.terms) {
        add(term.text());
        if (term.aliases()) {
            std::for_each(term.aliases()->begin(), term.aliases()->end(), add);
        }
    }
    return normalized;
}

}  // namespace sonavex

// Mixes in all three fields, so forms with the same text but different aliases usually get
// different hashes. Equal forms must hash alike, so only fields that take part in their equality
// may be added.
std::size_t std::hash<sonavex::VocabularyRescorerText::NormalizedForm>::operator()(
    const sonavex::VocabularyRescorerText::NormalizedForm& form) const {
    std::size_t seed = std::hash<std::string>{}(form.normalized);
    const auto mix = [&](std::size_t value) {
        seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<int>{}(form.wordCount));
    // The added 1 keeps an alias whose hash is 0 apart from no alias at all.
    mix(form.matchedAlias ? std::hash<std::string>{}(*form.matchedAlias) + 1 : 0);
    return seed;
}

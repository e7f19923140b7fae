#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModelVariant.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"

namespace sonavex {

// The terms vocabulary boosting listens for, with the thresholds carried alongside them. The
// values are stored as given, without limits; a default-constructed context holds no terms
// and the defaults the vocabulary files fall back on.
struct CustomVocabularyContext {
    // In the order they were given (file order for a file).
    std::vector<CustomVocabularyTerm> terms{};
    float alpha = ContextBiasingConstants::defaultAlpha;
    float minCtcScore = ContextBiasingConstants::defaultMinVocabCtcScore;
    // The boosting session holds a candidate to the larger of this and its size-dependent floor.
    float minSimilarity = ContextBiasingConstants::defaultMinSimilarity;
    float minCombinedConfidence = ContextBiasingConstants::defaultMinCombinedConfidence;
    int minTermLength = 3;

    bool operator==(const CustomVocabularyContext&) const = default;

    // --- Filling in CTC token ids ---

    // Turns a term's text into CTC token ids; an empty list means the term cannot be spotted.
    using CtcEncoder = std::function<std::vector<int>(const std::string& text)>;

    // The new context, with how many terms were tokenized and which were dropped.
    struct TokenizingOutcome;

    // A context in which every term has CTC token ids: a term that already has a non-empty
    // list keeps it (and is never handed to `encode`); any other gets the ids `encode` gives
    // its text, or is dropped when that is none. Everything else is carried over.
    TokenizingOutcome tokenizingMissingCtcTokens(const CtcEncoder& encode) const;

    // --- Vocabulary files ---
    // Each reads the whole file on the calling thread and either returns the whole
    // vocabulary or throws (an unreadable file: platform::Error; malformed JSON, a missing
    // "terms" key or a value of the wrong kind: platform::json::Error; invalid UTF-8 in a
    // text file: platform::Error). Terms are cleaned as sanitizeVocabularyTerm tells; a term
    // that cleans to nothing is left out.

    // A JSON document: {"alpha", "terms", "minCtcScore", "minSimilarity",
    // "minCombinedConfidence", "minTermLength"}, only "terms" required, each absent threshold
    // taking its default. The cleaning's warnings and each skipped term are logged (category
    // "CustomVocabulary").
    static CustomVocabularyContext load(const std::filesystem::path& file);

    // A text list, one entry per line: "term" or "term: alias, alias"; blank lines and lines
    // starting with "#" are skipped. Every term weighs 10 and the thresholds are the defaults.
    // Nothing is logged.
    static CustomVocabularyContext loadFromSimpleFormat(const std::filesystem::path& file);

    // `load` when the first byte after leading spaces, tabs and line breaks is "{", else
    // `loadFromSimpleFormat` (an empty file included).
    static CustomVocabularyContext loadVocabularyFile(const std::filesystem::path& file);

    // A vocabulary file read with the CTC models of the variant.
    struct LoadedWithCtcTokens;

    // Brings the variant's CTC models into the model cache and loads them, reads the
    // vocabulary file (loadVocabularyFile) and gives every term the CTC token ids of its text,
    // word boundary in front, from the tokenizer in the variant's cache folder. The terms keep
    // their text, weight, aliases and threshold and lose any recognizer token ids; a term
    // whose text gives no ids is left out. Throws the first failure of the download, the
    // models' load, the file's read or the tokenizer's load.
    static LoadedWithCtcTokens loadWithCtcTokens(const std::filesystem::path& file,
                                                 CtcModelVariant ctcVariant);

    // --- Cleaning a term read from a file ---

    struct SanitizedTerm {
        std::string sanitized;
        // At most four, in this order: "contains control characters", "contains diacritics -
        // consider adding ASCII alias", "contains numbers", "contains unusual characters".
        std::vector<std::string> warnings;

        bool operator==(const SanitizedTerm&) const = default;
    };

    // When the text holds a control or format character (Cc, Cf), every line break and
    // every white space except the plain space is removed from it; nothing else ever changes
    // the text. The other three tests (diacritics, decimal digits, characters other than
    // letters, marks, horizontal spaces, "-" and "'") only warn.
    static SanitizedTerm sanitizeVocabularyTerm(std::string_view text);
};

struct CustomVocabularyContext::TokenizingOutcome {
    CustomVocabularyContext context;
    // How many terms received token ids.
    int tokenized = 0;
    // The texts of the terms removed because they gave no token ids, in order.
    std::vector<std::string> dropped;
};

struct CustomVocabularyContext::LoadedWithCtcTokens {
    CustomVocabularyContext vocab;
    CtcModels models;
};

}  // namespace sonavex

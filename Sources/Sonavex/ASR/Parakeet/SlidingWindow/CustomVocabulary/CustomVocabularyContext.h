#pragma once

#include <functional>
#include <string>
#include <vector>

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
};

struct CustomVocabularyContext::TokenizingOutcome {
    CustomVocabularyContext context;
    // How many terms received token ids.
    int tokenized = 0;
    // The texts of the terms removed because they gave no token ids, in order.
    std::vector<std::string> dropped;
};

}  // namespace sonavex

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"

#include <utility>

namespace sonavex {

CustomVocabularyContext::TokenizingOutcome CustomVocabularyContext::tokenizingMissingCtcTokens(
    const CtcEncoder& encode) const {
    TokenizingOutcome outcome{*this, 0, {}};
    outcome.context.terms.clear();
    outcome.context.terms.reserve(terms.size());
    for (const CustomVocabularyTerm& term : terms) {
        if (term.ctcTokenIds() && !term.ctcTokenIds()->empty()) {
            outcome.context.terms.push_back(term);
            continue;
        }
        std::vector<int> ids = encode(term.text());
        if (ids.empty()) {
            outcome.dropped.push_back(term.text());
            continue;
        }
        outcome.context.terms.emplace_back(term.text(), term.weight(), term.aliases(),
                                           term.tokenIds(), std::move(ids), term.minSimilarity());
        ++outcome.tokenized;
    }
    return outcome;
}

}  // namespace sonavex

/*
 * Builds immutable vocabulary snapshots handed out by shared pointer: one derived from a bundle's
 * pieces, and one process-wide placeholder for use until then.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/RecognizerVocabulary.h"

#include <utility>

#include "Sonavex/Shared/ASRConstants.h"

namespace sonavex {

std::shared_ptr<const RecognizerVocabulary> RecognizerVocabulary::of(TokenVocabulary pieces) {
    auto vocabulary = std::make_shared<RecognizerVocabulary>();
    vocabulary->punctuationTokenIds = ASRConstants::punctuationTokenIds(pieces);
    vocabulary->spliceSafeTokenIds = ChunkMerging::spliceSafeTokenIds(pieces);
    vocabulary->caseVariantIds = ChunkMerging::caseVariantCanonicalIds(pieces);
    // Moved last, because the three derivations above still read the pieces.
    vocabulary->pieces = std::move(pieces);
    return vocabulary;
}

std::shared_ptr<const RecognizerVocabulary> RecognizerVocabulary::beforeAnyBundle() {
    // Initialised once, even under concurrent first calls. The splice and case-variant sets stay
    // disengaged, which differs from being present but empty.
    static const auto initial = [] {
        auto vocabulary = std::make_shared<RecognizerVocabulary>();
        vocabulary->punctuationTokenIds = {ASRConstants::punctuationTokens.begin(),
                                           ASRConstants::punctuationTokens.end()};
        return std::shared_ptr<const RecognizerVocabulary>(std::move(vocabulary));
    }();
    return initial;
}

}  // namespace sonavex

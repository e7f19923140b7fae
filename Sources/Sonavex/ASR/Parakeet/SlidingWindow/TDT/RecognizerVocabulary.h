#pragma once

#include <memory>
#include <optional>
#include <unordered_set>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/ChunkMerging.h"

namespace sonavex {

// A bundle's vocabulary with the id sets the batch recognizer derives from it. They are
// computed once, when the vocabulary is installed, and then shared without change by the
// recognizer, its worker clones and every transcription, none of which copies or scans the
// pieces again.
struct RecognizerVocabulary {
    TokenVocabulary pieces;
    // The ids of the sentence-final marks (ASRConstants::punctuationTokenIds).
    std::unordered_set<int> punctuationTokenIds;
    // Where a merge or a seam repair may splice (ChunkMerging::spliceSafeTokenIds).
    std::optional<ChunkMerging::TokenIdSet> spliceSafeTokenIds;
    // Pieces that differ only in letter case (ChunkMerging::caseVariantCanonicalIds).
    std::optional<ChunkMerging::CaseVariantMap> caseVariantIds;

    // The pieces with their id sets.
    static std::shared_ptr<const RecognizerVocabulary> of(TokenVocabulary pieces);
    // What a recognizer holds before its first bundle: no pieces, and the sentence-final ids
    // of the published vocabularies (ASRConstants::punctuationTokens).
    static std::shared_ptr<const RecognizerVocabulary> beforeAnyBundle();
};

}  // namespace sonavex

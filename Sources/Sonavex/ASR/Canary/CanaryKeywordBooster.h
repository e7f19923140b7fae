#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Canary/BoosterWordPlacement.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcKeywordSpotter.h"

namespace sonavex {

// Corrects a finished transcript with the user's vocabulary terms: the terms are spotted in
// the audio by the CTC keyword spotter, and every spotted term the transcript lacks replaces
// the run of words most like it or, when allowed, is inserted where it was heard
// (placeBoosterTerms). An immutable value; each boost is independent.
class CanaryKeywordBooster {
  public:
    struct Result {
        std::string text;
        // The texts of the terms spotted at or above minScore, in ascending order.
        std::vector<std::string> detected;
        // The texts of the terms that changed the transcript, in the order applied.
        std::vector<std::string> applied;
    };

    CanaryKeywordBooster(CtcKeywordSpotter spotter, CtcTokenizer tokenizer, float minScore,
                         float minSimilarity, float maxSimilarity, bool insertOnMiss,
                         float insertScoreFloor);

    // Fetches and loads the CTC 110M spotter models and their tokenizer, and a booster over
    // them with maxSimilarity 0.97. Their download and load errors pass through.
    static CanaryKeywordBooster load(float minScore, float minSimilarity, bool insertOnMiss,
                                     float insertScoreFloor);

    // The spotter's failure passes through; nothing after spotting fails. With no term spotted
    // the transcript comes back as it was.
    Result boost(std::string_view transcript, std::span<const float> audioSamples,
                 const CustomVocabularyContext& vocabulary) const;

    // The context with every term lacking CTC token ids given those of its text (with the
    // word-boundary prefix); the thresholds stay.
    CustomVocabularyContext tokenized(const CustomVocabularyContext& vocabulary) const;

    float minScore() const { return minScore_; }
    const BoosterThresholds& thresholds() const { return thresholds_; }

  private:
    CtcKeywordSpotter spotter_;
    CtcTokenizer tokenizer_;
    float minScore_;
    BoosterThresholds thresholds_;
};

}  // namespace sonavex

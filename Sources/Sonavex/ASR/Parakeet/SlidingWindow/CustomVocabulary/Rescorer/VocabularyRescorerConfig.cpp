/*
 * Builds the rescorer's settings and scales a term's boost by its token count. defaultConfig keeps
 * one set for the whole process, while fromEnvironment builds a new one on each call. adaptiveCbw
 * only reads the settings, so its result depends on them and its arguments alone.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerConfig.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"

namespace sonavex {

VocabularyRescorerConfig::VocabularyRescorerConfig(bool useAdaptiveThresholds,
                                                   std::int64_t referenceTokenCount,
                                                   std::int64_t shortTermCbwTaperPivot,
                                                   float shortTermCbwTaperExponent,
                                                   float spotterRescueMinSimilarity,
                                                   float spotterRescueMultiWordMinSimilarity,
                                                   bool spotterRescueEnabled)
    : useAdaptiveThresholds_(useAdaptiveThresholds),
      referenceTokenCount_(referenceTokenCount),
      shortTermCbwTaperPivot_(shortTermCbwTaperPivot),
      shortTermCbwTaperExponent_(shortTermCbwTaperExponent),
      spotterRescueMinSimilarity_(spotterRescueMinSimilarity),
      spotterRescueMultiWordMinSimilarity_(spotterRescueMultiWordMinSimilarity),
      spotterRescueEnabled_(spotterRescueEnabled) {}

const VocabularyRescorerConfig& VocabularyRescorerConfig::defaultConfig() {
    // A function-local static: made once, safely, whichever thread comes first.
    static const VocabularyRescorerConfig config = fromEnvironment();
    return config;
}

VocabularyRescorerConfig VocabularyRescorerConfig::fromEnvironment() {
    using Constants = ContextBiasingConstants;
    return VocabularyRescorerConfig(
        Constants::defaultUseAdaptiveThresholds, Constants::defaultReferenceTokenCount,
        Constants::defaultShortTermCbwTaperPivot(), Constants::defaultShortTermCbwTaperExponent(),
        Constants::defaultSpotterRescueMinSimilarity(),
        Constants::defaultSpotterRescueMultiWordMinSimilarity(),
        Constants::defaultSpotterRescueEnabled());
}

float VocabularyRescorerConfig::adaptiveCbw(float baseCbw, std::int64_t tokenCount) const {
    if (!useAdaptiveThresholds_) {
        return baseCbw;
    }
    // Few tokens carry little acoustic evidence, so a short term may be held back ...
    if (shortTermCbwTaperPivot_ >= 2 && tokenCount < shortTermCbwTaperPivot_) {
        // With pivot 4 and exponent 2, a term of 2 tokens gets (2 / 4)^2 = 0.25 of the base.
        // Counts below 1 are raised to 1, which keeps the ratio above zero for any exponent. This
        // case is tested first, so it wins when the pivot lies above the reference count.
        const float ratio = static_cast<float>(std::max<std::int64_t>(tokenCount, 1)) /
                            static_cast<float>(shortTermCbwTaperPivot_);
        return baseCbw * std::pow(ratio, shortTermCbwTaperExponent_);
    }
    // ... while a long one spreads its per-token score over many tokens and needs more help.
    if (tokenCount > referenceTokenCount_) {
        // The gain grows with each doubling, not with each token: at reference 3, 6 tokens give a
        // factor of 1.3 and 12 tokens 1.6.
        const float ratio =
            static_cast<float>(tokenCount) / static_cast<float>(referenceTokenCount_);
        return baseCbw * (1.0f + 0.3f * std::log2(ratio));
    }
    // Reached by counts that are neither below an active pivot nor above the reference; a count
    // equal to the reference gets the plain base.
    return baseCbw;
}

}  // namespace sonavex

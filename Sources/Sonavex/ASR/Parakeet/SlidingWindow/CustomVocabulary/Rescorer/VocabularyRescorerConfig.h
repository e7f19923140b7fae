#pragma once

#include <cstdint>

namespace sonavex {

// The vocabulary rescorer's settings: how a term's boost follows its token count, and the
// spotter rescue. Values are stored as given, without limits. Known to callers as
// VocabularyRescorer::Config.
class VocabularyRescorerConfig {
  public:
    VocabularyRescorerConfig(bool useAdaptiveThresholds, std::int64_t referenceTokenCount,
                             std::int64_t shortTermCbwTaperPivot, float shortTermCbwTaperExponent,
                             float spotterRescueMinSimilarity,
                             float spotterRescueMultiWordMinSimilarity, bool spotterRescueEnabled);

    // The settings of fromEnvironment, read once, on first use, and kept for the life of the
    // process.
    static const VocabularyRescorerConfig& defaultConfig();

    // Adaptive boost, reference 3, and the taper and rescue values of
    // ContextBiasingConstants' environment readers as the environment stands now: the pivot
    // ("SONVX_CBW_TAPER_PIVOT", 1), the exponent ("SONVX_CBW_TAPER_EXP", 2.0), the rescue
    // similarities ("SONVX_SPOTTER_MIN_SIM" and "SONVX_SPOTTER_MIN_SIM_MULTI", 0.0) and the
    // rescue switch ("SONVX_SPOTTER_RESCUE", on).
    static VocabularyRescorerConfig fromEnvironment();

    // Whether a term's boost follows its token count.
    bool useAdaptiveThresholds() const { return useAdaptiveThresholds_; }
    // Terms of more tokens than this get a larger boost.
    std::int64_t referenceTokenCount() const { return referenceTokenCount_; }
    // Terms of fewer tokens than this get a smaller one, when it is at least 2.
    std::int64_t shortTermCbwTaperPivot() const { return shortTermCbwTaperPivot_; }
    // How steeply the boost falls below the pivot.
    float shortTermCbwTaperExponent() const { return shortTermCbwTaperExponent_; }
    // Similarity floor of a spotter rescue over one word ...
    float spotterRescueMinSimilarity() const { return spotterRescueMinSimilarity_; }
    // ... and over two to four words.
    float spotterRescueMultiWordMinSimilarity() const {
        return spotterRescueMultiWordMinSimilarity_;
    }
    bool spotterRescueEnabled() const { return spotterRescueEnabled_; }

    // The boost weight for a term of `tokenCount` CTC tokens, in single precision: the base
    // when adaptive boosting is off; base x (max(n, 1) / pivot) ^ exponent below a pivot of at
    // least 2; base x (1 + 0.3 log2(n / reference)) above the reference; else the base.
    float adaptiveCbw(float baseCbw, std::int64_t tokenCount) const;

    bool operator==(const VocabularyRescorerConfig&) const = default;

  private:
    bool useAdaptiveThresholds_;
    std::int64_t referenceTokenCount_;
    std::int64_t shortTermCbwTaperPivot_;
    float shortTermCbwTaperExponent_;
    float spotterRescueMinSimilarity_;
    float spotterRescueMultiWordMinSimilarity_;
    bool spotterRescueEnabled_;
};

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <optional>

namespace sonavex {

// The fixed numbers of vocabulary boosting, and the few defaults that the environment may
// override. Token ids, scores and thresholds of the spotter, the rescorer and the vocabulary
// are taken from here by name.
struct ContextBiasingConstants {
    ContextBiasingConstants() = delete;

    // Stands for any token in a keyword's token list.
    static constexpr int wildcardTokenId = -1;
    static constexpr int defaultBlankId = 1024;
    // The spotter's threshold when its caller gives none.
    static constexpr float defaultMinSpotterScore = -15.0f;
    static constexpr float defaultMinVocabCtcScore = -12.0f;
    // Divides the CTC logits before the log-softmax of the spotter.
    static constexpr float ctcTemperature = 1.0f;
    // Subtracted from the blank's log-probability in the spotter.
    static constexpr float blankBias = 0.0f;
    static constexpr float minSimilarityFloor = 0.5f;
    static constexpr float defaultMinSimilarity = 0.52f;
    static constexpr float defaultMinCombinedConfidence = 0.54f;
    // Heard word to term length ratio (characters) below which a short word must be more alike.
    static constexpr float lengthRatioThreshold = 0.75f;
    static constexpr float shortWordSimilarity = 0.8f;
    // Similarity any span of several words must reach, whatever a lower threshold says.
    static constexpr float severalWordSpanSimilarity = 0.55f;
    // Similarity a span of several words holding a stopword must reach.
    static constexpr float stopwordSpanSimilarity = 0.85f;
    static constexpr float defaultCbw = 3.0f;
    static constexpr float defaultAlpha = 0.5f;
    static constexpr double defaultMarginSeconds = 0.1;
    static constexpr int largeVocabThreshold = 10;
    static constexpr int extraLargeVocabThreshold = 100;
    // Token count up to which a caller's spotter threshold is used as it is ...
    static constexpr int baselineTokenCountForThreshold = 3;
    // ... and how much it is lowered for each token beyond that.
    static constexpr float thresholdRelaxationPerToken = 1.0f;
    static constexpr int defaultReferenceTokenCount = 3;
    static constexpr bool defaultUseAdaptiveThresholds = true;
    // Longest word, in characters, that counts as short for the length-ratio rule.
    static constexpr int shortWordMaxLength = 4;
    static constexpr bool useBkTree = false;
    static constexpr int bkTreeMaxDistance = 3;

    // Defaults the environment may override, read afresh on every call. An unset or
    // unreadable variable gives the value in brackets.
    // "SONVX_CBW_TAPER_PIVOT" (1).
    static std::int64_t defaultShortTermCbwTaperPivot();
    // "SONVX_CBW_TAPER_EXP" (2.0).
    static float defaultShortTermCbwTaperExponent();
    // "SONVX_SPOTTER_MIN_SIM" (0.0).
    static float defaultSpotterRescueMinSimilarity();
    // "SONVX_SPOTTER_MIN_SIM_MULTI" (0.0).
    static float defaultSpotterRescueMultiWordMinSimilarity();
    // "SONVX_SPOTTER_RESCUE" (true).
    static bool defaultSpotterRescueEnabled();

    // The rescoring thresholds that depend on the vocabulary's size.
    struct VocabSizeConfig {
        float minSimilarity = 0;
        float cbw = 0;

        bool operator==(const VocabSizeConfig&) const = default;
    };

    // 0.50 up to 10 terms (none or fewer included), 0.55 up to 100, 0.60 above; the boost
    // weight is 4.5 for every size.
    static VocabSizeConfig rescorerConfig(std::int64_t vocabSize);

    // The environment readers behind the defaults: a variable's value, or none when it is
    // unset or not written exactly as the reader expects (nothing is logged).
    // A decimal integer: an optional sign and ASCII digits, nothing else, within 64 bits.
    static std::optional<std::int64_t> envInt(const char* name);
    // A number as the C library reads one in the C locale (decimal, hexadecimal, infinity,
    // not-a-number), the whole value and no leading white space.
    static std::optional<float> envFloat(const char* name);
    // "1", "true", "yes", "on" or "0", "false", "no", "off", in any letter case.
    static std::optional<bool> envBool(const char* name);
};

}  // namespace sonavex

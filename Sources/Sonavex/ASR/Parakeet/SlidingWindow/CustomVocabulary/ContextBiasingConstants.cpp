/*
 * Reads a few tunable defaults from environment variables and picks the rescoring thresholds that
 * suit a vocabulary's size. Three readers each turn a variable into an optional value, and the
 * default getters lay their fallback over that with value_or, so an unset variable and an
 * unreadable one end alike. No state is shared between calls.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"

#include <string>

#include "Platform/System/Environment.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/NumberParsing.h"

namespace sonavex {

std::optional<std::int64_t> ContextBiasingConstants::envInt(const char* name) {
    const auto value = platform::system::environmentValue(name);
    // A variable that is set but holds no text counts as unset, so the parser is never handed an
    // empty string.
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return platform::text::wholeNumberAllowingPlus<std::int64_t>(*value);
}

std::optional<float> ContextBiasingConstants::envFloat(const char* name) {
    const auto value = platform::system::environmentValue(name);
    if (!value) {
        return std::nullopt;
    }
    return platform::text::cLocaleFloat(*value);
}

std::optional<bool> ContextBiasingConstants::envBool(const char* name) {
    const auto value = platform::system::environmentValue(name);
    if (!value) {
        return std::nullopt;
    }
    const std::string word = platform::text::lowercased(*value);
    if (word == "1" || word == "true" || word == "yes" || word == "on") {
        return true;
    }
    if (word == "0" || word == "false" || word == "no" || word == "off") {
        return false;
    }
    // An unknown word is none rather than false, so "maybe" in SONVX_SPOTTER_RESCUE leaves the
    // default of true standing.
    return std::nullopt;
}

std::int64_t ContextBiasingConstants::defaultShortTermCbwTaperPivot() {
    return envInt("SONVX_CBW_TAPER_PIVOT").value_or(1);
}

float ContextBiasingConstants::defaultShortTermCbwTaperExponent() {
    return envFloat("SONVX_CBW_TAPER_EXP").value_or(2.0f);
}

float ContextBiasingConstants::defaultSpotterRescueMinSimilarity() {
    return envFloat("SONVX_SPOTTER_MIN_SIM").value_or(0.0f);
}

float ContextBiasingConstants::defaultSpotterRescueMultiWordMinSimilarity() {
    return envFloat("SONVX_SPOTTER_MIN_SIM_MULTI").value_or(0.0f);
}

bool ContextBiasingConstants::defaultSpotterRescueEnabled() {
    return envBool("SONVX_SPOTTER_RESCUE").value_or(true);
}

ContextBiasingConstants::VocabSizeConfig ContextBiasingConstants::rescorerConfig(
    std::int64_t vocabSize) {
    // Larger vocabularies hold more near neighbours of any heard word, so a candidate must
    // be more alike before it is weighed at all.
    constexpr float boostWeight = 4.5f;
    // The bounds are tested from the smallest up: 11 terms fail this one and take 0.55 from the
    // next. In the other order 5 terms would get 0.55 too.
    if (vocabSize <= largeVocabThreshold) {
        return {0.50f, boostWeight};
    }
    if (vocabSize <= extraLargeVocabThreshold) {
        return {0.55f, boostWeight};
    }
    return {0.60f, boostWeight};
}

}  // namespace sonavex

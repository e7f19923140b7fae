/*
 * Builds, measures and checks the streaming geometry of the diarizer, and links each model variant
 * to its preset. The presets go through make(), which quietly raises or lowers a few values to
 * workable ones, while validate() changes nothing and throws on what the streaming state could not
 * handle. The functions at the end look from a variant to its preset, so that a caller's
 * configuration can be compared with it or turned into a model name.
 */
#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>

#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

using ModelNames::Sortformer::ModelPrecision;
using ModelNames::Sortformer::Variant;

// The longest chunk, context or FIFO accepted, in model frames (over two hours): beyond it the
// buffers the state reserves stop being memory a machine has.
constexpr std::int64_t longestSpan = 100'000;

// Fills in what the presets share: fp16, one left context frame, a cache of 188 and the struct's
// default thresholds and rates. Taking those from a default-constructed value keeps the presets in
// step with the header.
SortformerConfig preset(Variant variant, int chunkLen, int chunkRightContext, int fifoLen,
                        int spkcacheUpdatePeriod) {
    const SortformerConfig defaults;
    return SortformerConfig::make(variant, ModelPrecision::fp16, chunkLen, 1, chunkRightContext,
                                  fifoLen, 188, spkcacheUpdatePeriod, defaults.silenceThreshold,
                                  defaults.spkcacheSilFramesPerSpk, defaults.predScoreThreshold,
                                  defaults.scoresBoostLatest, defaults.strongBoostRate,
                                  defaults.weakBoostRate, defaults.minPosScoresRate, false);
}

// Words each refusal of a configuration the diarizer cannot run.
struct Refusal {
    // One overload for each kind of fault, so that a single Refusal can word both the range and
    // the finiteness checks of validate().
    SortformerError operator()(const ConfigChecks::OutOfRange& fault) const {
        return SortformerError::configurationError(std::string(fault.field) + " must lie between " +
                                                   std::to_string(fault.minimum) + " and " +
                                                   std::to_string(fault.maximum) + " frames, not " +
                                                   std::to_string(fault.value));
    }
    SortformerError operator()(const ConfigChecks::NotFinite& fault) const {
        return SortformerError::configurationError(
            std::string(fault.field) + " must be finite, not " + std::to_string(fault.value));
    }
};

}  // namespace

// Adjusts chunkLen, spkcacheLen and spkcacheUpdatePeriod and copies the rest as given, so a
// negative context or a NaN threshold passes through here and is left to validate(). The later
// steps read config.chunkLen, not the argument, because the raised value is the one that counts.
SortformerConfig SortformerConfig::make(std::optional<Variant> modelVariant,
                                        ModelPrecision precision, int chunkLen,
                                        int chunkLeftContext, int chunkRightContext, int fifoLen,
                                        int spkcacheLen, int spkcacheUpdatePeriod,
                                        float silenceThreshold, int spkcacheSilFramesPerSpk,
                                        float predScoreThreshold, float scoresBoostLatest,
                                        float strongBoostRate, float weakBoostRate,
                                        float minPosScoresRate, bool debugMode) {
    SortformerConfig config;
    config.modelVariant = modelVariant;
    config.precision = precision;
    config.chunkLen = std::max(chunkLen, 1);
    config.chunkLeftContext = chunkLeftContext;
    config.chunkRightContext = chunkRightContext;
    config.fifoLen = fifoLen;
    // Widened, so that absurd values are left for validate() to name instead of overflowing.
    const std::int64_t leastCache =
        (std::int64_t{spkcacheSilFramesPerSpk} + 1) * std::int64_t{numSpeakers};
    // With 3 silence frames per speaker the least cache is (3 + 1) * 4 = 16, so a requested 10
    // becomes 16 and 188 stays.
    config.spkcacheLen = static_cast<int>(std::clamp<std::int64_t>(
        std::max<std::int64_t>(spkcacheLen, leastCache), INT32_MIN, INT32_MAX));
    // With a FIFO of 40 and chunks of 6 the period is held between 6 and 46: 2 becomes 6, 31 stays
    // and 100 becomes 46. The lower bound is applied last, so it wins if a negative fifoLen pulls
    // the upper one below it.
    const std::int64_t mostPeriod = std::int64_t{fifoLen} + config.chunkLen;
    config.spkcacheUpdatePeriod = static_cast<int>(std::clamp<std::int64_t>(
        std::max<std::int64_t>(config.chunkLen,
                               std::min<std::int64_t>(spkcacheUpdatePeriod, mostPeriod)),
        INT32_MIN, INT32_MAX));
    config.spkcacheSilFramesPerSpk = spkcacheSilFramesPerSpk;
    config.debugMode = debugMode;
    config.silenceThreshold = silenceThreshold;
    config.predScoreThreshold = predScoreThreshold;
    config.scoresBoostLatest = scoresBoostLatest;
    config.strongBoostRate = strongBoostRate;
    config.weakBoostRate = weakBoostRate;
    config.minPosScoresRate = minPosScoresRate;
    return config;
}

const SortformerConfig& SortformerConfig::defaultConfig() {
    return fastV2_1();
}

const SortformerConfig& SortformerConfig::fastV2() {
    // A function-local static is built on first use, thread-safely, and the returned reference
    // stays valid until the program ends.
    static const auto config = preset(Variant::fastV2, 6, 7, 40, 31);
    return config;
}

const SortformerConfig& SortformerConfig::fastV2_1() {
    static const auto config = preset(Variant::fastV2_1, 6, 7, 40, 31);
    return config;
}

const SortformerConfig& SortformerConfig::balancedV2() {
    static const auto config = preset(Variant::balancedV2, 6, 7, 188, 144);
    return config;
}

const SortformerConfig& SortformerConfig::balancedV2_1() {
    static const auto config = preset(Variant::balancedV2_1, 6, 7, 188, 144);
    return config;
}

const SortformerConfig& SortformerConfig::highContextV2() {
    // The long geometry: 340 core frames are 27.2 s of audio per chunk, and the 40 frames of right
    // context add 3.2 s of waiting.
    static const auto config = preset(Variant::highContextV2, 340, 40, 40, 340);
    return config;
}

const SortformerConfig& SortformerConfig::highContextV2_1() {
    static const auto config = preset(Variant::highContextV2_1, 340, 40, 40, 340);
    return config;
}

const SortformerConfig& SortformerConfig::efficientV2_1() {
    static const auto config = preset(Variant::efficientV2_1, 25, 7, 40, 31);
    return config;
}

// 8 * 160 / 16000 = 0.08, computed in float.
float SortformerConfig::frameDurationSeconds() const {
    return static_cast<float>(subsamplingFactor) * static_cast<float>(melStride) /
           static_cast<float>(sampleRate);
}

// The default geometry gives (6 + 1 + 7) * 8 = 112 mel frames, the high-context one (340 + 1 + 40)
// * 8 = 3048. Within the limits of validate() the product stays far below the range of int.
int SortformerConfig::chunkMelFrames() const {
    return (chunkLen + chunkLeftContext + chunkRightContext) * subsamplingFactor;
}

int SortformerConfig::coreFrames() const {
    return chunkLen * subsamplingFactor;
}

// Compares the sum of core and contexts, not its split: 6 + 1 + 7 and 7 + 0 + 7 count as the same.
// Variant, precision, update period and thresholds play no part.
bool SortformerConfig::isCompatible(const SortformerConfig& other) const {
    return chunkMelFrames() == other.chunkMelFrames() && fifoLen == other.fifoLen &&
           spkcacheLen == other.spkcacheLen;
}

// The order of the checks matters: the ranges come first, so that the arithmetic on counts further
// down works with bounded values.
void SortformerConfig::validate() const {
    for (const auto& [field, value, least] :
         {std::tuple{"chunkLen", chunkLen, 1},
          {"chunkLeftContext", chunkLeftContext, 0},
          {"chunkRightContext", chunkRightContext, 0},
          {"fifoLen", fifoLen, 0},
          {"spkcacheLen", spkcacheLen, 0},
          {"spkcacheUpdatePeriod", spkcacheUpdatePeriod, 0},
          {"spkcacheSilFramesPerSpk", spkcacheSilFramesPerSpk, 0}}) {
        ConfigChecks::requireWithin(value, least, longestSpan, field, Refusal{});
    }
    // Must precede the comparisons below, because a NaN compares false with everything and would
    // slip past them.
    for (const auto& [field, value] : {std::pair{"silenceThreshold", silenceThreshold},
                                       {"predScoreThreshold", predScoreThreshold},
                                       {"scoresBoostLatest", scoresBoostLatest},
                                       {"strongBoostRate", strongBoostRate},
                                       {"weakBoostRate", weakBoostRate},
                                       {"minPosScoresRate", minPosScoresRate}}) {
        ConfigChecks::requireFinite(value, field, Refusal{});
    }
    if (predScoreThreshold > 1) {
        throw SortformerError::configurationError("predScoreThreshold must be at most 1, not " +
                                                  std::to_string(predScoreThreshold));
    }
    // A compression ranks every frame of every speaker, the appended silence frames included,
    // by a position that must stay below maxIndex.
    const std::int64_t positions =
        (std::int64_t{spkcacheLen} + spkcacheUpdatePeriod + spkcacheSilFramesPerSpk) * numSpeakers;
    // The default geometry gives (188 + 31 + 3) * 4 = 888 positions. Equality is refused as well,
    // since maxIndex itself is the mark of an empty slot.
    if (positions >= maxIndex) {
        throw SortformerError::configurationError(
            "spkcacheLen " + std::to_string(spkcacheLen) + " with spkcacheUpdatePeriod " +
            std::to_string(spkcacheUpdatePeriod) + " and spkcacheSilFramesPerSpk " +
            std::to_string(spkcacheSilFramesPerSpk) + " give " + std::to_string(positions) +
            " cache positions, not fewer than " + std::to_string(maxIndex));
    }
    // Each speaker's budget of cache slots is turned into whole slots by the three rates.
    const double budget = static_cast<double>(spkcacheLen / numSpeakers - spkcacheSilFramesPerSpk);
    for (const auto& [field, rate] :
         {std::pair{"strongBoostRate", strongBoostRate}, std::pair{"weakBoostRate", weakBoostRate},
          std::pair{"minPosScoresRate", minPosScoresRate}}) {
        // With the defaults the budget is 188 / 4 - 3 = 44 slots and the strong rate 0.75 gives
        // 33. The absolute value also catches large negative products, from a negative rate or
        // from a cache smaller than its silence slots.
        if (std::fabs(static_cast<double>(rate) * budget) >= static_cast<double>(maxIndex)) {
            throw SortformerError::configurationError(std::string(field) + " " +
                                                      std::to_string(rate) +
                                                      " gives more cache slots than there are");
        }
    }
}

}  // namespace sonavex

namespace sonavex::ModelNames::Sortformer {

const SortformerConfig& defaultConfiguration(Variant variant) {
    switch (variant) {
        case Variant::fastV2:
            return SortformerConfig::fastV2();
        case Variant::fastV2_1:
            return SortformerConfig::fastV2_1();
        case Variant::balancedV2:
            return SortformerConfig::balancedV2();
        case Variant::balancedV2_1:
            return SortformerConfig::balancedV2_1();
        case Variant::highContextV2:
            return SortformerConfig::highContextV2();
        case Variant::highContextV2_1:
            return SortformerConfig::highContextV2_1();
        case Variant::efficientV2_1:
            return SortformerConfig::efficientV2_1();
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer;
    // it gets the same preset as defaultConfig().
    return SortformerConfig::fastV2_1();
}

// Precision is not compared, so the answer holds for each precision of the variant.
bool isCompatible(Variant variant, const SortformerConfig& config) {
    return defaultConfiguration(variant).isCompatible(config);
}

// The name follows from variant and precision alone; a geometry edited after the preset was copied
// still yields the same model, which is what isCompatible() is there to tell.
std::optional<std::string> bundle(const SortformerConfig& config) {
    if (!config.modelVariant) {
        return std::nullopt;
    }
    return fileName(*config.modelVariant, config.precision);
}

}  // namespace sonavex::ModelNames::Sortformer

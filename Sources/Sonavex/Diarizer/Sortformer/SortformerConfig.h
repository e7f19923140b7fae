#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Sonavex/ModelNames/ModelNamesSortformer.h"

namespace sonavex {

// The streaming geometry and settings of a Sortformer model. Counts are in model frames (one
// model frame is `subsamplingFactor` mel frames of 10 ms, 0.08 s) unless said otherwise. A
// default-constructed value is the default geometry without a model variant; the presets name
// the model each belongs to. Assigning a field normalises nothing: make() does.
struct SortformerConfig {
    // Fixed by the network and its front end.
    static constexpr int numSpeakers = 4;
    static constexpr int preEncoderDims = 512;
    static constexpr int subsamplingFactor = 8;
    static constexpr int sampleRate = 16000;
    static constexpr int melWindow = 400;
    static constexpr int melStride = 160;
    static constexpr int melFeatures = 128;
    // Marks an empty slot while the speaker cache is compressed.
    static constexpr int maxIndex = 99999;

    // The model this geometry belongs to; none for a hand-made geometry.
    std::optional<ModelNames::Sortformer::Variant> modelVariant;
    ModelNames::Sortformer::ModelPrecision precision = ModelNames::Sortformer::ModelPrecision::fp16;
    // Core frames per chunk, and the context frames before and after the core.
    int chunkLen = 6;
    int chunkLeftContext = 1;
    int chunkRightContext = 7;
    // FIFO and speaker-cache capacities.
    int fifoLen = 40;
    int spkcacheLen = 188;
    // The fewest frames moved from the FIFO to the speaker cache at once.
    int spkcacheUpdatePeriod = 31;
    // Silence frames reserved per speaker in a compressed cache.
    int spkcacheSilFramesPerSpk = 3;
    // Prints one summary line after a whole-recording run.
    bool debugMode = false;
    // A frame whose probabilities sum to less than this is silence.
    float silenceThreshold = 0.2f;
    // The probability floor of the cache-compression scores.
    float predScoreThreshold = 0.25f;
    // The score bonus of frames that have just entered the cache.
    float scoresBoostLatest = 0.05f;
    // Shares of each speaker's cache slots given the strong and the weak boost, and above which
    // non-positive scores are dropped.
    float strongBoostRate = 0.75f;
    float weakBoostRate = 1.5f;
    float minPosScoresRate = 0.5f;

    // A configuration normalised so that it can work: at least one core frame, room in the cache
    // for every speaker's silence slots and one real frame, and an update period of at least one
    // chunk and at most what the FIFO and a chunk hold.
    static SortformerConfig make(std::optional<ModelNames::Sortformer::Variant> modelVariant,
                                 ModelNames::Sortformer::ModelPrecision precision, int chunkLen,
                                 int chunkLeftContext, int chunkRightContext, int fifoLen,
                                 int spkcacheLen, int spkcacheUpdatePeriod, float silenceThreshold,
                                 int spkcacheSilFramesPerSpk, float predScoreThreshold,
                                 float scoresBoostLatest, float strongBoostRate,
                                 float weakBoostRate, float minPosScoresRate, bool debugMode);

    // The geometries the published models were exported for, one per variant, built once.
    static const SortformerConfig& defaultConfig();
    static const SortformerConfig& fastV2();
    static const SortformerConfig& fastV2_1();
    static const SortformerConfig& balancedV2();
    static const SortformerConfig& balancedV2_1();
    static const SortformerConfig& highContextV2();
    static const SortformerConfig& highContextV2_1();
    static const SortformerConfig& efficientV2_1();

    // Seconds per model frame: 0.08.
    float frameDurationSeconds() const;
    // Mel frames of a full chunk with both contexts, and of its core.
    int chunkMelFrames() const;
    int coreFrames() const;

    // The same mel frames per chunk, FIFO length and speaker-cache length.
    bool isCompatible(const SortformerConfig& other) const;

    // Throws SortformerError::configurationError naming the first setting out of the range the
    // streaming state and its update rely on: a negative count, a core below one frame, a
    // threshold or rate that is not finite, a score threshold above 1, or buffers so long that
    // cache positions reach maxIndex.
    void validate() const;

    bool operator==(const SortformerConfig&) const = default;
};

// The model names seen from a configuration: the geometry each model was exported for, and the
// model a configuration runs.
namespace ModelNames::Sortformer {

// The geometry the model was exported for.
const SortformerConfig& defaultConfiguration(Variant variant);

// Whether a configuration feeds the model what it was exported for: the same mel frames per
// chunk (contexts included), FIFO length and speaker-cache length.
bool isCompatible(Variant variant, const SortformerConfig& config);

// The model of the configuration's variant and precision; none for a hand-made geometry
// without a variant.
std::optional<std::string> bundle(const SortformerConfig& config);

}  // namespace ModelNames::Sortformer

// The short names the family's sources write tensor shapes with, brought into a source's scope
// with `using namespace SortformerShapes;`: N speakers, D the pre-encoder embedding width.
namespace SortformerShapes {
inline constexpr std::int64_t N = SortformerConfig::numSpeakers;
inline constexpr std::int64_t D = SortformerConfig::preEncoderDims;
inline constexpr std::int64_t bands = SortformerConfig::melFeatures;
}  // namespace SortformerShapes

}  // namespace sonavex

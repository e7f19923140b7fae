#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// File names of the Supertonic-3 synthesizer. A member named like a base name with File
// appended is that base name followed by ".mlmodelc". Besides the flexible vector estimator,
// the repository holds variants of it by precision and, for the Neural Engine, by fixed length.
namespace sonavex::ModelNames::Supertonic3 {

inline constexpr std::string_view textEncoder = "TextEncoder";
inline constexpr std::string_view durationPredictor = "DurationPredictor";
inline constexpr std::string_view vectorEstimator = "VectorEstimator";
inline constexpr std::string_view vocoder = "Vocoder";

inline constexpr std::string_view textEncoderFile = "TextEncoder.mlmodelc";
inline constexpr std::string_view durationPredictorFile = "DurationPredictor.mlmodelc";
inline constexpr std::string_view vocoderFile = "Vocoder.mlmodelc";

inline constexpr std::string_view configFile = "tts.json";
inline constexpr std::string_view unicodeIndexerFile = "unicode_indexer.json";
inline constexpr std::string_view variantsSubdir = "VectorEstimatorVariants";
// The fixed lengths of the Neural Engine vector estimators, shortest first.
inline constexpr std::array<int, 3> aneBuckets{128, 256, 512};

// The four flexible models.
const std::set<std::string>& requiredModels();
// The models every vector estimator variant works with.
const std::set<std::string>& sharedModelFiles();
// The configuration and the text indexer.
const std::set<std::string>& companionFiles();
// The flexible models with the companions.
const std::set<std::string>& requiredFiles();

// "VectorEstimator", then "_L" and the bucket when one is given, then "_" and the suffix when
// one is given (an empty suffix included).
std::string vectorEstimatorName(std::optional<std::string_view> precisionSuffix = std::nullopt,
                                std::optional<int> bucket = std::nullopt);

// The flexible "VectorEstimator.mlmodelc" when neither is given, otherwise the variant in its
// folder, such as "VectorEstimatorVariants/VectorEstimator_L128_int8.mlmodelc".
std::string vectorEstimatorFile(std::optional<std::string_view> precisionSuffix = std::nullopt,
                                std::optional<int> bucket = std::nullopt);

// The shared models and companions with the vector estimator(s) of the variant: "dyn-" + X
// names the flexible estimator of suffix X, "ane-" + X the three Neural Engine estimators of
// suffix X; anything else, or none, the plain flexible estimator.
std::set<std::string> requiredFiles(std::optional<std::string_view> veVariant);

}  // namespace sonavex::ModelNames::Supertonic3

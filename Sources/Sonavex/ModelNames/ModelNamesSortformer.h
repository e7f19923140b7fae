#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

// File names of the streaming and offline Sortformer diarizers. Every model exists in two
// weight builds, each in a folder of its own.
namespace sonavex::ModelNames::Sortformer {

enum class ModelPrecision { fp16, palettized };

std::string_view toString(ModelPrecision precision);

// The folder of the build: "v3/fp16" or "v3/palettized".
std::string_view subdirectory(ModelPrecision precision);

// The seven streaming models, each exported for one streaming geometry.
enum class Variant {
    fastV2,
    fastV2_1,
    balancedV2,
    balancedV2_1,
    highContextV2,
    highContextV2_1,
    efficientV2_1,
};

std::string_view name(Variant variant);

// The model's path inside the repository, such as "v3/fp16/Sortformer_v2.1.mlmodelc".
std::string fileName(Variant variant, ModelPrecision precision = ModelPrecision::fp16);

inline constexpr std::string_view modelsSubdirectory = "v3/fp16";
inline constexpr Variant defaultVariant = Variant::fastV2_1;
inline constexpr std::string_view defaultBundle = "v3/fp16/Sortformer_v2.1.mlmodelc";
inline constexpr std::string_view offlineModelName = "SortformerOffline_v2.1";

std::string bundle(Variant variant, ModelPrecision precision = ModelPrecision::fp16);

std::string offlineBundle(ModelPrecision precision);

// The fp16 builds of all seven streaming models.
const std::set<std::string>& requiredModels();

}  // namespace sonavex::ModelNames::Sortformer

namespace sonavex {

template <>
std::span<const ModelNames::Sortformer::ModelPrecision>
allCases<ModelNames::Sortformer::ModelPrecision>();

template <>
std::span<const ModelNames::Sortformer::Variant> allCases<ModelNames::Sortformer::Variant>();

}  // namespace sonavex

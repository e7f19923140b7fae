#pragma once

#include <optional>

#include "Sonavex/ModelNamesSortformer.h"

namespace sonavex {

// The streaming geometry of a Sortformer model, in model frames unless said otherwise.
struct SortformerConfig {
    // Mel frames per model frame, fixed by the network.
    static constexpr int subsamplingFactor = 8;

    // The model this geometry belongs to; none for a hand-made geometry.
    std::optional<ModelNames::Sortformer::Variant> modelVariant;
    ModelNames::Sortformer::ModelPrecision precision = ModelNames::Sortformer::ModelPrecision::fp16;
    int chunkLen = 6;
    int chunkLeftContext = 1;
    int chunkRightContext = 7;
    int fifoLen = 40;
    int spkcacheLen = 188;

    // The geometries the published models were exported for, one per variant.
    static const SortformerConfig& fastV2();
    static const SortformerConfig& fastV2_1();
    static const SortformerConfig& balancedV2();
    static const SortformerConfig& balancedV2_1();
    static const SortformerConfig& highContextV2();
    static const SortformerConfig& highContextV2_1();
    static const SortformerConfig& efficientV2_1();
};

}  // namespace sonavex

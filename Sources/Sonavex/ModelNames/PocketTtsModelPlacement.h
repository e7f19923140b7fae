#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// Where the Pocket synthesizer's models run, which decides the set of model files it loads:
// separate models on the GPU or the Neural Engine, or one stateful model on the Neural Engine.
// Raw values "gpu", "ane", "ane-state"; fromString<PocketTtsModelPlacement> reads them exactly.
enum class PocketTtsModelPlacement { gpu, ane, aneState };

template <>
std::span<const PocketTtsModelPlacement> allCases<PocketTtsModelPlacement>();

std::string_view toString(PocketTtsModelPlacement placement);

}  // namespace sonavex

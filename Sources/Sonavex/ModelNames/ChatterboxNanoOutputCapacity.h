#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// Which exported pair of flow and vocoder models the Chatterbox Nano synthesizer uses, and so
// how much audio one synthesis can produce.
enum class ChatterboxNanoOutputCapacity { standard, extended };

template <>
std::span<const ChatterboxNanoOutputCapacity> allCases<ChatterboxNanoOutputCapacity>();

std::string_view toString(ChatterboxNanoOutputCapacity capacity);

}  // namespace sonavex

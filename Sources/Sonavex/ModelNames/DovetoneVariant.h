#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The echo and noise suppressor's model size: the larger v1.3 or the smaller v1.2. The raw
// value ("v1.3", "v1.2") names the variant in model keys; fromString<DovetoneVariant> reads it.
enum class DovetoneVariant { v13, v12 };

template <>
std::span<const DovetoneVariant> allCases<DovetoneVariant>();

// The raw value.
std::string_view toString(DovetoneVariant variant);

// The start of the variant's model file names: "dovetone-v1.3-4.8M" or "dovetone-v1.2-1.3M".
std::string_view modelBaseName(DovetoneVariant variant);

}  // namespace sonavex

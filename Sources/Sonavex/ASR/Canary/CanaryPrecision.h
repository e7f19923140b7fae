#pragma once

#include <span>
#include <string_view>

#include "Sonavex/Shared/EnumCases.h"

namespace sonavex {

// The weight precision of the encoder-decoder recognizer's encoder and decoder models.
enum class CanaryPrecision { int4, fp16, int8 };

template <>
std::span<const CanaryPrecision> allCases<CanaryPrecision>();

std::string_view toString(CanaryPrecision precision);

}  // namespace sonavex

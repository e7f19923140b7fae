#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The encoder precision of the unified Parakeet recognizer; it picks the encoder file.
enum class UnifiedEncoderPrecision { int8, fp16 };

template <>
std::span<const UnifiedEncoderPrecision> allCases<UnifiedEncoderPrecision>();

// The raw value: "int8" or "fp16".
std::string_view toString(UnifiedEncoderPrecision precision);

}  // namespace sonavex

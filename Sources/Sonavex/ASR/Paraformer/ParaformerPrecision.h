#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The weight precision of the Paraformer recognizer's encoder and decoder; raw values "fp16"
// and "int8".
enum class ParaformerPrecision { fp16, int8 };

template <>
std::span<const ParaformerPrecision> allCases<ParaformerPrecision>();

std::string_view toString(ParaformerPrecision precision);

// The base names of the encoder and decoder models of the precision.
std::string_view encoderBaseName(ParaformerPrecision precision);
std::string_view decoderBaseName(ParaformerPrecision precision);

}  // namespace sonavex

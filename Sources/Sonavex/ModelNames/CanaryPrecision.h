#pragma once

#include <span>
#include <string_view>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The weight precision of the encoder-decoder recognizer's encoder and decoder models. The
// base names of its models are the model-name table's (`encoderBaseName`, `decoderBaseName` in
// ModelNamesRecognizers.h).
enum class CanaryPrecision { int4, fp16, int8 };

template <>
std::span<const CanaryPrecision> allCases<CanaryPrecision>();

std::string_view toString(CanaryPrecision precision);

// Where the precision's encoder and decoder run: the CPU only for int8, the CPU and the Neural
// Engine otherwise.
platform::ml::MLComputeUnits computeUnits(CanaryPrecision precision);

}  // namespace sonavex

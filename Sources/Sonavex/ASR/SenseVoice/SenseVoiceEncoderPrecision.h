#pragma once

#include <span>
#include <string_view>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The weight precision of the SenseVoice recognizer's encoder; raw values "fp16", "int8" and
// "fp32".
enum class SenseVoiceEncoderPrecision { fp16, int8, fp32 };

template <>
std::span<const SenseVoiceEncoderPrecision> allCases<SenseVoiceEncoderPrecision>();

std::string_view toString(SenseVoiceEncoderPrecision precision);

// The base name of the precision's encoder model.
std::string_view encoderBaseName(SenseVoiceEncoderPrecision precision);

// Where the precision's encoder runs: every compute unit for fp32, the CPU and the Neural
// Engine otherwise.
platform::ml::MLComputeUnits encoderComputeUnits(SenseVoiceEncoderPrecision precision);

}  // namespace sonavex

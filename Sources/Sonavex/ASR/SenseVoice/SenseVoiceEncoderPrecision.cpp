/*
 * Keeps what differs between the encoder precisions in one table. The case list is derived from
 * that table and the lookups index it, so a new precision needs an enumerator and a matching row,
 * and no change to the functions.
 */
#include "Sonavex/ASR/SenseVoice/SenseVoiceEncoderPrecision.h"

#include <array>

#include "Sonavex/ModelNames/ModelNamesRecognizers.h"

namespace sonavex {

namespace {

namespace Names = ModelNames::SenseVoice;
using platform::ml::MLComputeUnits;

struct PrecisionFacts {
    SenseVoiceEncoderPrecision precision;
    std::string_view rawValue;
    std::string_view encoder;
    MLComputeUnits computeUnits;
};

// Rows must stand in the order of the enumerators, because facts uses the enumerator's value as
// the row index. A swapped row would silently pair a precision with another one's model and
// compute units.
constexpr std::array<PrecisionFacts, 3> precisionFacts = {{
    {SenseVoiceEncoderPrecision::fp16, "fp16", Names::encoder, MLComputeUnits::cpuAndNeuralEngine},
    {SenseVoiceEncoderPrecision::int8, "int8", Names::encoderInt8,
     MLComputeUnits::cpuAndNeuralEngine},
    {SenseVoiceEncoderPrecision::fp32, "fp32", Names::encoderFp32, MLComputeUnits::all},
}};

constexpr auto precisionCases = casesOf(precisionFacts, &PrecisionFacts::precision);

const PrecisionFacts& facts(SenseVoiceEncoderPrecision precision) {
    return precisionFacts[static_cast<std::size_t>(precision)];
}

}  // namespace

template <>
std::span<const SenseVoiceEncoderPrecision> allCases<SenseVoiceEncoderPrecision>() {
    return precisionCases;
}

std::string_view toString(SenseVoiceEncoderPrecision precision) {
    return facts(precision).rawValue;
}

std::string_view encoderBaseName(SenseVoiceEncoderPrecision precision) {
    return facts(precision).encoder;
}

MLComputeUnits encoderComputeUnits(SenseVoiceEncoderPrecision precision) {
    return facts(precision).computeUnits;
}

}  // namespace sonavex

/*
 * Keeps the facts about each precision in one constant table, and the accessors are lookups into
 * it. A precision's enum value is its row index, so the table's order and the enum's order must
 * stay the same.
 */
#include "Sonavex/ASR/Canary/CanaryPrecision.h"

#include <array>

#include "Sonavex/ModelNamesRecognizers.h"

namespace sonavex {

namespace {

namespace Names = ModelNames::Canary;
using platform::ml::MLComputeUnits;

struct PrecisionFacts {
    CanaryPrecision precision;
    std::string_view rawValue;
    std::string_view encoder;
    std::string_view decoder;
    MLComputeUnits computeUnits;
};

// Rows must stand in the order int4, fp16, int8, as in the enum. Swapping two rows would compile
// and silently hand out the wrong model names and compute units.
constexpr std::array<PrecisionFacts, 3> precisionFacts = {{
    {CanaryPrecision::int4, "int4", Names::encoderInt4, Names::decoderInt4,
     MLComputeUnits::cpuAndNeuralEngine},
    {CanaryPrecision::fp16, "fp16", Names::encoder, Names::decoder,
     MLComputeUnits::cpuAndNeuralEngine},
    {CanaryPrecision::int8, "int8", Names::encoderInt8, Names::decoderInt8,
     MLComputeUnits::cpuOnly},
}};

constexpr auto precisionCases = casesOf(precisionFacts, &PrecisionFacts::precision);

// Indexes without a search or a range check: fp16 has the value 1 and so reads the second row. A
// new enum value needs its row here, and the array size raised to match.
const PrecisionFacts& facts(CanaryPrecision precision) {
    return precisionFacts[static_cast<std::size_t>(precision)];
}

}  // namespace

template <>
std::span<const CanaryPrecision> allCases<CanaryPrecision>() {
    // The span points into a constant with static storage, so it stays valid after the call.
    return precisionCases;
}

std::string_view toString(CanaryPrecision precision) {
    return facts(precision).rawValue;
}

std::string_view encoderBaseName(CanaryPrecision precision) {
    return facts(precision).encoder;
}

std::string_view decoderBaseName(CanaryPrecision precision) {
    return facts(precision).decoder;
}

MLComputeUnits computeUnits(CanaryPrecision precision) {
    return facts(precision).computeUnits;
}

}  // namespace sonavex

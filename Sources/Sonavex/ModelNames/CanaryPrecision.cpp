/*
 * Keeps one table row per precision, from which the case list, the raw value and the compute units
 * are all read.
 */
#include "Sonavex/ModelNames/CanaryPrecision.h"

#include <array>

namespace sonavex {

namespace {

using platform::ml::MLComputeUnits;

struct PrecisionFacts {
    CanaryPrecision precision;
    std::string_view rawValue;
    MLComputeUnits computeUnits;
};

constexpr std::array<PrecisionFacts, 3> precisionFacts = {{
    {CanaryPrecision::int4, "int4", MLComputeUnits::cpuAndNeuralEngine},
    {CanaryPrecision::fp16, "fp16", MLComputeUnits::cpuAndNeuralEngine},
    {CanaryPrecision::int8, "int8", MLComputeUnits::cpuOnly},
}};

constexpr auto precisionCases = casesOf(precisionFacts, &PrecisionFacts::precision);

// Indexes by the enumerator's value, so the rows must keep the declaration order: int8 has the
// value 2 and must stay in the third row to give cpuOnly.
const PrecisionFacts& facts(CanaryPrecision precision) {
    return precisionFacts[static_cast<std::size_t>(precision)];
}

}  // namespace

template <>
std::span<const CanaryPrecision> allCases<CanaryPrecision>() {
    return precisionCases;
}

std::string_view toString(CanaryPrecision precision) {
    return facts(precision).rawValue;
}

MLComputeUnits computeUnits(CanaryPrecision precision) {
    return facts(precision).computeUnits;
}

}  // namespace sonavex

/*
 * Gives each Paraformer precision its raw value and its encoder and decoder base names from one
 * constant table, whose rows are looked up by the numeric value of the enum.
 */
#include "Sonavex/ASR/Paraformer/ParaformerPrecision.h"

#include <array>

#include "Sonavex/ModelNames/ModelNamesRecognizers.h"

namespace sonavex {

namespace {

namespace Names = ModelNames::ParaformerZh;

struct PrecisionFacts {
    ParaformerPrecision precision;
    std::string_view rawValue;
    std::string_view encoder;
    std::string_view decoder;
};

// Rows must stand in the enum's order, since facts() uses the enum value as the index: int8 is 1
// and reads the second row. A new precision needs its row here and a larger array size.
constexpr std::array<PrecisionFacts, 2> precisionFacts = {{
    {ParaformerPrecision::fp16, "fp16", Names::encoder, Names::decoder},
    {ParaformerPrecision::int8, "int8", Names::encoderInt8, Names::decoderInt8},
}};

constexpr auto precisionCases = casesOf(precisionFacts, &PrecisionFacts::precision);

const PrecisionFacts& facts(ParaformerPrecision precision) {
    return precisionFacts[static_cast<std::size_t>(precision)];
}

}  // namespace

template <>
std::span<const ParaformerPrecision> allCases<ParaformerPrecision>() {
    return precisionCases;
}

std::string_view toString(ParaformerPrecision precision) {
    return facts(precision).rawValue;
}

std::string_view encoderBaseName(ParaformerPrecision precision) {
    return facts(precision).encoder;
}

std::string_view decoderBaseName(ParaformerPrecision precision) {
    return facts(precision).decoder;
}

}  // namespace sonavex

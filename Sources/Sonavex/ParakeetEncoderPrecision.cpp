/*
 * Maps each encoder precision to a short text label and to the name of its model file. The list of
 * cases and the two switches each name the same three values by hand, so a new precision needs an
 * entry in all three. Nothing here keeps state that changes.
 */
#include "Sonavex/ParakeetEncoderPrecision.h"

#include "Sonavex/ModelNamesParakeet.h"

namespace sonavex {

template <>
std::span<const ParakeetEncoderPrecision> allCases<ParakeetEncoderPrecision>() {
    // Static storage keeps the array alive after the call; the returned span only points at it.
    static constexpr ParakeetEncoderPrecision cases[] = {ParakeetEncoderPrecision::int8,
                                                         ParakeetEncoderPrecision::int8V2,
                                                         ParakeetEncoderPrecision::int4};
    return cases;
}

std::string_view toString(ParakeetEncoderPrecision precision) {
    switch (precision) {
        case ParakeetEncoderPrecision::int8:
            return "int8";
        case ParakeetEncoderPrecision::int8V2:
            return "int8-v2";
        case ParakeetEncoderPrecision::int4:
            return "int4";
    }
    // Reached only by a value outside the cases above, such as one cast from an integer. It falls
    // back to int8, as encoderFileName does.
    return "int8";
}

std::string_view encoderFileName(ParakeetEncoderPrecision precision) {
    // The catalogue's own names, so that the precision and the catalogue never disagree.
    switch (precision) {
        case ParakeetEncoderPrecision::int8:
            return ModelNames::ASR::encoderFile;
        case ParakeetEncoderPrecision::int8V2:
            return ModelNames::ASR::encoderV2File;
        case ParakeetEncoderPrecision::int4:
            return ModelNames::ASR::encoderInt4File;
    }
    return ModelNames::ASR::encoderFile;
}

}  // namespace sonavex

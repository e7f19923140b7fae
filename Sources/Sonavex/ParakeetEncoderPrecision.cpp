#include "Sonavex/ParakeetEncoderPrecision.h"

namespace sonavex {

template <>
std::span<const ParakeetEncoderPrecision> allCases<ParakeetEncoderPrecision>() {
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
    return "int8";
}

std::string_view encoderFileName(ParakeetEncoderPrecision precision) {
    switch (precision) {
        case ParakeetEncoderPrecision::int8:
            return "Encoder.mlmodelc";
        case ParakeetEncoderPrecision::int8V2:
            return "Encoder_v2.mlmodelc";
        case ParakeetEncoderPrecision::int4:
            return "EncoderInt4.mlmodelc";
    }
    return "Encoder.mlmodelc";
}

}  // namespace sonavex

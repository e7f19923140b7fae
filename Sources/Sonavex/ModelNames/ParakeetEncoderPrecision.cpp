/*
 * Lists the encoder precisions and gives each its text.
 */
#include "Sonavex/ModelNames/ParakeetEncoderPrecision.h"

namespace sonavex {

template <>
std::span<const ParakeetEncoderPrecision> allCases<ParakeetEncoderPrecision>() {
    // Static, because the returned span only points at the array and must outlive the call.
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
    // Reached only by a value that names no case, such as one cast from an integer.
    return "int8";
}

}  // namespace sonavex

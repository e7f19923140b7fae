/*
 * Lists the encoder precisions of the unified recognizer and gives each its text.
 */
#include "Sonavex/ModelNames/UnifiedEncoderPrecision.h"

#include <array>

namespace sonavex {

namespace {

// At namespace scope because allCases returns a span that points at it.
constexpr std::array<UnifiedEncoderPrecision, 2> precisionCases = {UnifiedEncoderPrecision::int8,
                                                                   UnifiedEncoderPrecision::fp16};

}  // namespace

template <>
std::span<const UnifiedEncoderPrecision> allCases<UnifiedEncoderPrecision>() {
    return precisionCases;
}

std::string_view toString(UnifiedEncoderPrecision precision) {
    switch (precision) {
        case UnifiedEncoderPrecision::int8:
            return "int8";
        case UnifiedEncoderPrecision::fp16:
            return "fp16";
    }
    // Only a value outside the enumeration gets here, and it reads as int8.
    return "int8";
}

}  // namespace sonavex

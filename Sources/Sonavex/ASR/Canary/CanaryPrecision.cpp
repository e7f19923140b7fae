#include "Sonavex/ASR/Canary/CanaryPrecision.h"

namespace sonavex {

template <>
std::span<const CanaryPrecision> allCases<CanaryPrecision>() {
    static constexpr CanaryPrecision cases[] = {CanaryPrecision::int4, CanaryPrecision::fp16,
                                                CanaryPrecision::int8};
    return cases;
}

std::string_view toString(CanaryPrecision precision) {
    switch (precision) {
        case CanaryPrecision::int4:
            return "int4";
        case CanaryPrecision::fp16:
            return "fp16";
        case CanaryPrecision::int8:
            return "int8";
    }
    return "int4";
}

}  // namespace sonavex

/*
 * Lists the two output capacities and gives their raw values, which fromString compares with a
 * text to find the case.
 */
#include "Sonavex/ModelNames/ChatterboxNanoOutputCapacity.h"

namespace sonavex {

template <>
std::span<const ChatterboxNanoOutputCapacity> allCases<ChatterboxNanoOutputCapacity>() {
    static constexpr ChatterboxNanoOutputCapacity cases[] = {
        ChatterboxNanoOutputCapacity::standard, ChatterboxNanoOutputCapacity::extended};
    return cases;
}

std::string_view toString(ChatterboxNanoOutputCapacity capacity) {
    switch (capacity) {
        case ChatterboxNanoOutputCapacity::standard:
            return "standard";
        case ChatterboxNanoOutputCapacity::extended:
            return "extended";
    }
    // Reached only for a value outside the enumeration, such as one cast from an integer.
    return "standard";
}

}  // namespace sonavex

#pragma once

#include <span>

#include "Sonavex/Shared/EnumCases.h"

namespace sonavex {

// The echo and noise suppressor's model size: the larger v1.3 or the smaller v1.2.
enum class DovetoneVariant { v13, v12 };

template <>
inline std::span<const DovetoneVariant> allCases<DovetoneVariant>() {
    static constexpr DovetoneVariant cases[] = {DovetoneVariant::v13, DovetoneVariant::v12};
    return cases;
}

}  // namespace sonavex

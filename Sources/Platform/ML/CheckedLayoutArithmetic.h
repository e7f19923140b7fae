#pragma once

#include <cstdint>

#include "Platform/ML/MLModelError.h"

namespace platform::ml {

// Layout sizes come from callers and model files; an overflow must fail, not wrap.
inline std::int64_t checkedMultiply(std::int64_t lhs, std::int64_t rhs) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(lhs, rhs, &product)) {
        throw MLModelError::invalidMultiArray("the layout is too large to address");
    }
    return product;
}

inline std::int64_t checkedAdd(std::int64_t lhs, std::int64_t rhs) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(lhs, rhs, &sum)) {
        throw MLModelError::invalidMultiArray("the layout is too large to address");
    }
    return sum;
}

}  // namespace platform::ml

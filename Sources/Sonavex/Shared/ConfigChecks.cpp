/*
 * Integer arithmetic that reports or clamps overflow instead of wrapping. The list forms share two
 * bounded loops, and the real-number helpers compare against 2^63 before converting.
 */
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex::ConfigChecks {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

// 2^63: the first real beyond the positive 64-bit range.
constexpr double beyondInt64 = 9223372036854775808.0;

}  // namespace

std::optional<std::int64_t> productWithin(std::span<const std::int64_t> factors,
                                          std::int64_t most) {
    std::int64_t result = 1;
    for (const std::int64_t factor : factors) {
        // The bound applies to each running product, so with a limit of 5 the factors {8, 0} fail
        // while {0, 8} give 0. An empty list gives 1 without a comparison.
        if (__builtin_mul_overflow(result, factor, &result) || result > most) {
            return std::nullopt;
        }
    }
    return result;
}

std::optional<std::int64_t> sumWithin(std::span<const std::int64_t> terms, std::int64_t most) {
    std::int64_t result = 0;
    for (const std::int64_t term : terms) {
        // Order matters here too: with a limit of 5, {8, -4} fails but {-4, 8} gives 4.
        if (__builtin_add_overflow(result, term, &result) || result > most) {
            return std::nullopt;
        }
    }
    return result;
}

std::optional<std::int64_t> checkedProduct(std::span<const std::int64_t> factors) {
    return productWithin(factors, Limits::max());
}

std::optional<std::int64_t> checkedProduct(std::initializer_list<std::int64_t> factors) {
    return checkedProduct(std::span(factors.begin(), factors.size()));
}

std::optional<std::int64_t> checkedSum(std::span<const std::int64_t> terms) {
    return sumWithin(terms, Limits::max());
}

std::optional<std::int64_t> checkedSum(std::initializer_list<std::int64_t> terms) {
    return checkedSum(std::span(terms.begin(), terms.size()));
}

std::optional<std::int64_t> checkedDifference(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) {
        // A sum overflows only when both terms have the same sign, so b alone tells the direction.
        return b > 0 ? Limits::max() : Limits::min();
    }
    return result;
}

std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) {
        // Neither factor can be zero after an overflow, so equal signs mean a result too large.
        return (a < 0) == (b < 0) ? Limits::max() : Limits::min();
    }
    return result;
}

bool fitsInt64(double value) {
    // -2^63 is itself a valid integer, so the lower bound is inclusive and the upper is not; NaN
    // fails both.
    return value >= -beyondInt64 && value < beyondInt64;
}

std::int64_t saturatingInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The range tests must come before the cast, which is undefined outside the 64-bit range;
    // inside it the fraction is dropped, so -2.7 gives -2.
    if (value >= beyondInt64) {
        return Limits::max();
    }
    if (value < -beyondInt64) {
        return Limits::min();
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace sonavex::ConfigChecks

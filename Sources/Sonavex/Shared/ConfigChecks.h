#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace sonavex::ConfigChecks {

// The checks a family runs on its configuration or on a model's metadata, once, before anything
// is allocated for it, and the overflow-checked arithmetic they rest on.
//
// Every check takes the family's error maker and, to refuse, throws what the maker returns. The
// maker is called only to refuse, with the record of what failed (below), so that the family
// words the message its callers know; a maker that needs no record may take no argument:
//     ConfigChecks::requireAtLeast(chunkSize, 1, "chunk_size", refusal);
//     ConfigChecks::require(totalMelFrames >= preEncodeCache, [&] { return ASRError::...; });

// What a failed check found, for the maker to word.
// A count outside [minimum, maximum] (requireAtLeast's maximum is the largest 64-bit count).
struct OutOfRange {
    std::string_view field;
    std::int64_t value;
    std::int64_t minimum;
    std::int64_t maximum;
};
// A real number that is NaN or infinite.
struct NotFinite {
    std::string_view field;
    double value;
};
// A count that 32 bits do not hold.
struct BeyondInt32 {
    std::string_view field;
    std::int64_t value;
};
// A product or sum of sizes that overflows 64 bits or exceeds its limit.
struct TooLarge {
    std::string_view what;
};
// A shape without dimensions.
struct NoDimensions {
    std::string_view field;
};
// A shape's dimension below 1 or above its largest.
struct BadDimension {
    std::string_view field;
    std::int64_t extent;
};

// A maker of an exception for the record `Fault`: called with the record, or with nothing.
template <typename MakeError, typename Fault>
concept ErrorMakerFor =
    (std::invocable<const MakeError&, const Fault&> &&
     std::derived_from<std::invoke_result_t<const MakeError&, const Fault&>, std::exception>) ||
    (std::invocable<const MakeError&> &&
     std::derived_from<std::invoke_result_t<const MakeError&>, std::exception>);

// Throws what the maker returns for the record.
template <typename Fault, ErrorMakerFor<Fault> MakeError>
[[noreturn]] void refuse(const MakeError& makeError, const Fault& fault) {
    if constexpr (std::invocable<const MakeError&, const Fault&>) {
        throw makeError(fault);
    } else {
        throw makeError();
    }
}

// Throws makeError() unless `holds`: a rule of the family's own, worded by the maker.
template <typename MakeError>
requires std::invocable<const MakeError&> &&
    std::derived_from<std::invoke_result_t<const MakeError&>, std::exception>
void require(bool holds, const MakeError& makeError) {
    if (!holds) {
        throw makeError();
    }
}

// value >= minimum, or OutOfRange.
template <ErrorMakerFor<OutOfRange> MakeError>
void requireAtLeast(std::int64_t value, std::int64_t minimum, std::string_view field,
                    const MakeError& makeError) {
    if (value < minimum) {
        refuse(makeError,
               OutOfRange{field, value, minimum, std::numeric_limits<std::int64_t>::max()});
    }
}

// minimum <= value <= maximum, or OutOfRange.
template <ErrorMakerFor<OutOfRange> MakeError>
void requireWithin(std::int64_t value, std::int64_t minimum, std::int64_t maximum,
                   std::string_view field, const MakeError& makeError) {
    if (value < minimum || value > maximum) {
        refuse(makeError, OutOfRange{field, value, minimum, maximum});
    }
}

// Neither NaN nor infinite, or NotFinite.
template <ErrorMakerFor<NotFinite> MakeError>
void requireFinite(double value, std::string_view field, const MakeError& makeError) {
    if (!std::isfinite(value)) {
        refuse(makeError, NotFinite{field, value});
    }
}

// Whether a signed 32-bit integer holds the value.
constexpr bool fitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// Held by a signed 32-bit integer, or BeyondInt32.
template <ErrorMakerFor<BeyondInt32> MakeError>
void requireInt32(std::int64_t value, std::string_view field, const MakeError& makeError) {
    if (!fitsInt32(value)) {
        refuse(makeError, BeyondInt32{field, value});
    }
}

// Checked arithmetic. Sizes are multiplied and added left to right, and a result is refused as
// soon as a partial one is: a later factor of 0 does not excuse an earlier overflow.

// The product, or none when it overflows 64 bits.
std::optional<std::int64_t> checkedProduct(std::span<const std::int64_t> factors);
std::optional<std::int64_t> checkedProduct(std::initializer_list<std::int64_t> factors);
// The sum, or none when it overflows 64 bits.
std::optional<std::int64_t> checkedSum(std::span<const std::int64_t> terms);
std::optional<std::int64_t> checkedSum(std::initializer_list<std::int64_t> terms);
// a − b, or none when it overflows 64 bits.
std::optional<std::int64_t> checkedDifference(std::int64_t a, std::int64_t b);
// a + b and a × b, held to the 64-bit range.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b);
std::int64_t saturatingProduct(std::int64_t a, std::int64_t b);

// Whether the real lies in [−2^63, 2^63), so that truncating it to 64 bits is defined; NaN does
// not.
bool fitsInt64(double value);
// The real truncated towards zero and held to the 64-bit range; NaN gives 0.
std::int64_t saturatingInt64(double value);

// The product of the sizes, or TooLarge naming `what` as soon as a partial product overflows 64
// bits or exceeds `most`.
std::optional<std::int64_t> productWithin(std::span<const std::int64_t> factors, std::int64_t most);
template <ErrorMakerFor<TooLarge> MakeError>
std::int64_t product(std::span<const std::int64_t> factors, std::int64_t most,
                     std::string_view what, const MakeError& makeError) {
    const auto result = productWithin(factors, most);
    if (!result) {
        refuse(makeError, TooLarge{what});
    }
    return *result;
}
template <ErrorMakerFor<TooLarge> MakeError>
std::int64_t product(std::initializer_list<std::int64_t> factors, std::int64_t most,
                     std::string_view what, const MakeError& makeError) {
    return product(std::span(factors.begin(), factors.size()), most, what, makeError);
}

// The sum of the sizes, or TooLarge naming `what` as soon as a partial sum overflows 64 bits or
// exceeds `most`.
std::optional<std::int64_t> sumWithin(std::span<const std::int64_t> terms, std::int64_t most);
template <ErrorMakerFor<TooLarge> MakeError>
std::int64_t sum(std::initializer_list<std::int64_t> terms, std::int64_t most,
                 std::string_view what, const MakeError& makeError) {
    const auto result = sumWithin(std::span(terms.begin(), terms.size()), most);
    if (!result) {
        refuse(makeError, TooLarge{what});
    }
    return *result;
}

// A tensor shape of at least one dimension, each within [1, largestExtent], holding at most
// `mostElements` elements. Refused with NoDimensions, BadDimension, or TooLarge naming `field`,
// the dimensions checked in order.
template <typename MakeError>
requires ErrorMakerFor<MakeError, NoDimensions> && ErrorMakerFor<MakeError, BadDimension> &&
    ErrorMakerFor<MakeError, TooLarge>
void requireShape(std::span<const std::int64_t> shape, std::int64_t largestExtent,
                  std::int64_t mostElements, std::string_view field, const MakeError& makeError) {
    if (shape.empty()) {
        refuse(makeError, NoDimensions{field});
    }
    std::int64_t elements = 1;
    for (const std::int64_t extent : shape) {
        if (extent < 1 || extent > largestExtent) {
            refuse(makeError, BadDimension{field, extent});
        }
        elements = product({elements, extent}, mostElements, field, makeError);
    }
}

}  // namespace sonavex::ConfigChecks

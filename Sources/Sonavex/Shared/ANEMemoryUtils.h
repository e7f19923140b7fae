#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// Array memory laid out for the Neural Engine: storage aligned to 64 bytes and innermost
// rows padded to whole tiles of 16 elements. Stateless; safe from any thread.
class ANEMemoryUtils {
  public:
    class ANEMemoryError : public std::runtime_error {
      public:
        enum class Case { allocationFailed, invalidShape, unsupportedDataType };

        static ANEMemoryError allocationFailed(const std::string& detail);
        static ANEMemoryError invalidShape(const std::string& detail);
        static ANEMemoryError unsupportedDataType(const std::string& detail);

        Case errorCase() const { return case_; }

      private:
        ANEMemoryError(Case errorCase, const std::string& message);

        Case case_;
    };

    static constexpr std::int64_t aneAlignment = 64;  // bytes
    static constexpr std::int64_t aneTileSize = 16;   // elements

    ANEMemoryUtils() = delete;

    // A new array over 64-byte-aligned storage with the optimal strides, zero-filled when
    // asked (otherwise its contents are undefined). Throws ANEMemoryError allocationFailed
    // when the storage cannot be had, invalidShape for a negative dimension, and the
    // platform's error when it refuses the array.
    static std::shared_ptr<platform::ml::MLMultiArray> createAlignedArray(
        const platform::ml::MLShape& shape, platform::ml::MLMultiArrayDataType dataType,
        bool zeroClear);

    // Innermost stride 1, the next the last dimension rounded up to a multiple of 16, each
    // further one the previous stride times the dimension inside it: [1, 80, 100] gives
    // [8960, 112, 1].
    static platform::ml::MLShape calculateOptimalStrides(const platform::ml::MLShape& shape);

    // Bytes per element: 2 for float16, 8 for float64, 4 otherwise.
    static std::size_t getElementSize(platform::ml::MLMultiArrayDataType dataType);

    // Copies `source` into `destination` row by row, honouring each array's strides (one
    // block when the strides are identical). Both must have the same shape and data type
    // and an innermost stride of 1; anything else is refused with ANEMemoryError
    // (invalidShape or unsupportedDataType) before a byte is written.
    static void strideAwareCopy(const platform::ml::MLMultiArray& source,
                                platform::ml::MLMultiArray& destination);

    // A new aligned float16 array with the values of a float32 array, converted row by row
    // through both arrays' strides. Throws unsupportedDataType for any other source type.
    static std::shared_ptr<platform::ml::MLMultiArray> convertToFloat16(
        const platform::ml::MLMultiArray& source);

    // An array over the source's storage from `offset` elements in, with the given strides
    // or the optimal ones. It must fit the source's storage (invalidShape otherwise); it owns
    // nothing, so the source must outlive it.
    static std::shared_ptr<platform::ml::MLMultiArray> createZeroCopyView(
        platform::ml::MLMultiArray& source, std::int64_t offset, const platform::ml::MLShape& shape,
        const std::optional<platform::ml::MLShape>& strides = std::nullopt);
};

}  // namespace sonavex

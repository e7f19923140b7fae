#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ml {

// Element types of a multi-array. The raw values follow one scheme (a kind bit, then the
// width in bits: 0x10000 for floating point, 0x20000 for signed integers); messages that name
// a data type print them.
enum class MLMultiArrayDataType : std::int32_t {
    float16 = 65552,
    float32 = 65568,
    float64 = 65600,
    int32 = 131104,
    int64 = 131136,
};

std::int32_t rawValue(MLMultiArrayDataType dataType);
std::optional<MLMultiArrayDataType> multiArrayDataTypeFromRawValue(std::int32_t rawValue);
// "float16", "float32", "float64", "int32" or "int64".
std::string_view toString(MLMultiArrayDataType dataType);
// For messages: "float32 (65568)".
std::string describe(MLMultiArrayDataType dataType);
// Bytes per element: 2, 4, 8, 4 or 8.
std::size_t elementSize(MLMultiArrayDataType dataType);

}  // namespace platform::ml

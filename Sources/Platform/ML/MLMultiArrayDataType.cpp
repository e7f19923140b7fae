/*
 * Ties each element type to its raw number, name and byte width, and turns raw numbers back into
 * types. The name and width lookups are switches that a new enumerator must be added to, as it
 * must to the list searched for raw numbers.
 */
#include "Platform/ML/MLMultiArrayDataType.h"

namespace platform::ml {

std::int32_t rawValue(MLMultiArrayDataType dataType) {
    return static_cast<std::int32_t>(dataType);
}

// Searches the known types instead of casting, so an unlisted number yields nullopt: 65568 gives
// float32, 65569 gives nothing.
std::optional<MLMultiArrayDataType> multiArrayDataTypeFromRawValue(std::int32_t rawValue) {
    for (const auto dataType : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32,
                                MLMultiArrayDataType::float64, MLMultiArrayDataType::int32,
                                MLMultiArrayDataType::int64}) {
        if (static_cast<std::int32_t>(dataType) == rawValue) {
            return dataType;
        }
    }
    return std::nullopt;
}

std::string_view toString(MLMultiArrayDataType dataType) {
    switch (dataType) {
        case MLMultiArrayDataType::float16:
            return "float16";
        case MLMultiArrayDataType::float32:
            return "float32";
        case MLMultiArrayDataType::float64:
            return "float64";
        case MLMultiArrayDataType::int32:
            return "int32";
        case MLMultiArrayDataType::int64:
            return "int64";
    }
    return "unknown";
}

std::string describe(MLMultiArrayDataType dataType) {
    return std::string(toString(dataType)) + " (" + std::to_string(rawValue(dataType)) + ")";
}

// Agrees with the width held in the raw value: float16 is 65552 - 65536 = 16 bits, hence 2 bytes.
std::size_t elementSize(MLMultiArrayDataType dataType) {
    switch (dataType) {
        case MLMultiArrayDataType::float16:
            return 2;
        case MLMultiArrayDataType::float64:
        case MLMultiArrayDataType::int64:
            return 8;
        case MLMultiArrayDataType::float32:
        case MLMultiArrayDataType::int32:
            return 4;
    }
    return 4;
}

}  // namespace platform::ml

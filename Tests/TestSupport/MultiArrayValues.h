#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/ML/MLMultiArray.h"

namespace testsupport {

// A new array whose first elements, in logical order, are the values; the rest stay zero.
inline std::shared_ptr<platform::ml::MLMultiArray> filled(
    platform::ml::MLShape shape, const std::vector<double>& values,
    platform::ml::MLMultiArrayDataType type = platform::ml::MLMultiArrayDataType::float32) {
    auto array = platform::ml::MLMultiArray::make(std::move(shape), type);
    for (std::size_t i = 0; i < values.size(); ++i) {
        array->setValue(static_cast<std::int64_t>(i), values[i]);
    }
    return array;
}

// Every element of the array in logical order, whatever its type and layout, as `Value`s.
template <typename Value = double>
std::vector<Value> valuesOf(const platform::ml::MLMultiArray& array) {
    std::vector<Value> values(static_cast<std::size_t>(array.count()));
    if constexpr (std::is_same_v<Value, float>) {
        // Large inputs of the scripted models are read on every prediction.
        if (array.dataType() == platform::ml::MLMultiArrayDataType::float32 &&
            array.isContiguous()) {
            std::memcpy(values.data(), array.dataPointer(), values.size() * sizeof(float));
            return values;
        }
    }
    for (std::int64_t i = 0; i < array.count(); ++i) {
        values[static_cast<std::size_t>(i)] = static_cast<Value>(array.value(i));
    }
    return values;
}

}  // namespace testsupport

/*
 * Builds a model input holding one int32 number; only the first element is written, so the shape
 * must have exactly one.
 */
#include "Sonavex/Shared/Int32Input.h"

#include <utility>

namespace sonavex {

std::shared_ptr<platform::ml::MLMultiArray> int32Input(platform::ml::MLShape shape,
                                                       std::int64_t value) {
    auto array = platform::ml::MLMultiArray::make(std::move(shape),
                                                  platform::ml::MLMultiArrayDataType::int32);
    // The cast keeps the low 32 bits: 2^32 + 5 becomes 5.
    array->data<std::int32_t>()[0] = static_cast<std::int32_t>(value);
    return array;
}

}  // namespace sonavex

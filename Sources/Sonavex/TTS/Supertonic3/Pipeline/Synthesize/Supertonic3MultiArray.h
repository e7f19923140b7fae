#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "Platform/ML/MLMultiArray.h"

// Flat values into the models' multi-arrays (read back with AlignedModelArrays::readFloats).
namespace sonavex::Supertonic3MultiArray {

// A densely packed array of the shape filled by one copy of the values. Supertonic3Error
// invalidTensorShape ("makeFloat32" or "makeInt32", "<product> (shape [..])", value count) when
// the shape's product (1 for no dimensions) is not the value count.
std::shared_ptr<platform::ml::MLMultiArray> makeFloat32(std::span<const float> values,
                                                        const platform::ml::MLShape& shape);
std::shared_ptr<platform::ml::MLMultiArray> makeInt32(std::span<const std::int32_t> values,
                                                      const platform::ml::MLShape& shape);

}  // namespace sonavex::Supertonic3MultiArray

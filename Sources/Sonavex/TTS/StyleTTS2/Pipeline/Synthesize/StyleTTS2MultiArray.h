#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLMultiArray.h"

// The multi-arrays between the StyleTTS2 synthesizer and its stage models: inputs built from
// flat row-major values in one block copy, outputs read back as 32-bit floats.
namespace sonavex::StyleTTS2MultiArray {

// A densely packed float32 (resp. int32) array of `shape` holding the values. An empty shape is
// a scalar of one value. Throws std::invalid_argument when the shape's element count differs
// from the value count.
std::shared_ptr<platform::ml::MLMultiArray> makeFloat32(std::span<const float> values,
                                                        const platform::ml::MLShape& shape);
// The same as makeFloat32 for values the caller gives up: their own storage becomes the array's,
// with no copy, so large feature maps go to a model without a second buffer.
std::shared_ptr<platform::ml::MLMultiArray> adoptFloat32(std::vector<float>&& values,
                                                         const platform::ml::MLShape& shape);
std::shared_ptr<platform::ml::MLMultiArray> makeInt32(std::span<const std::int32_t> values,
                                                      const platform::ml::MLShape& shape);

// Every element in logical row-major order as a float: float32 copied as a block, float16
// widened and float64 narrowed and int32 converted in straight loops over packed storage,
// anything else (or padded storage) element by element through the strides.
std::vector<float> extractFloats(const platform::ml::MLMultiArray& array);

// The same values written into `destination`, which holds exactly the array's count.
void copyFloats(const platform::ml::MLMultiArray& array, std::span<float> destination);

// The array itself when it is packed float32 of `shape` already, else a packed float32 array of
// `shape` holding its values, so a large output is handed on as an input without a copy. Throws
// std::invalid_argument when the counts differ.
std::shared_ptr<platform::ml::MLMultiArray> asFloat32(
    const std::shared_ptr<platform::ml::MLMultiArray>& array, const platform::ml::MLShape& shape);

// The array's shape.
platform::ml::MLShape shape(const platform::ml::MLMultiArray& array);

}  // namespace sonavex::StyleTTS2MultiArray

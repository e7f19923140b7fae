#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLMultiArray.h"

// Multi-arrays made fresh for a model, as the Kokoro stage models of both generations and the
// g2pW polyphone model are fed: every array is zero-filled, densely packed row-major and 64-byte
// aligned, with 16384 spare bytes after its elements, so that no model receives a strided or
// foreign-typed view. An array of a mebibyte or more (spare bytes included) is whole pages of
// its own, taken from the system and given back as it goes, so that the large arrays a long
// request makes and drops chunk by chunk never fragment the heap. Copies between arrays of one
// type are single byte copies, float32 and float16 convert through the platform's vector
// converters, and anything else goes element by element.
namespace sonavex::AlignedModelArrays {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// A fresh zero-filled array. float16, float32, int32 and float64 arrays get the aligned, padded
// storage above; any other type the runtime's own.
std::shared_ptr<MLMultiArray> makeArray(const MLShape& shape, MLMultiArrayDataType dataType);

// Arrays holding the values in row-major order. Throws std::invalid_argument when the shape's
// element count is not the number of values.
std::shared_ptr<MLMultiArray> int32Array(const MLShape& shape,
                                         std::span<const std::int32_t> values);
std::shared_ptr<MLMultiArray> float16Array(const MLShape& shape, std::span<const float> values);
std::shared_ptr<MLMultiArray> float32Array(const MLShape& shape, std::span<const float> values);

// Copies of another array's elements, of any type and layout, in linear order. Throws
// std::invalid_argument when the shape's element count is not the source's.
std::shared_ptr<MLMultiArray> float16Array(const MLShape& shape, const MLMultiArray& source);
std::shared_ptr<MLMultiArray> float32Array(const MLShape& shape, const MLMultiArray& source);

// Every element as a 32-bit float in linear order, whatever the type and layout.
std::vector<float> readFloats(const MLMultiArray& array);

// Whether the strides are those of a dense row-major layout, where a dimension of size 0 or 1
// may have any stride (it is never stepped along). Shape and strides of different lengths are
// not.
bool isContiguous(const MLMultiArray& array);

}  // namespace sonavex::AlignedModelArrays

#pragma once

#include "Platform/ML/MLMultiArray.h"

namespace platform::ml {

// Copies every element of `source` into `destination`, each read and written through its
// own strides. Both must have the same shape and data type (MLModelError otherwise). The
// two may share storage only when they are laid out identically over it.
void copyMultiArrayElements(const MLMultiArray& source, MLMultiArray& destination);

// Whether the storage the two arrays reach overlaps anywhere.
bool sharesStorage(const MLMultiArray& first, const MLMultiArray& second);

// A new densely packed array holding the same values.
std::shared_ptr<MLMultiArray> contiguousCopy(const MLMultiArray& source);

}  // namespace platform::ml

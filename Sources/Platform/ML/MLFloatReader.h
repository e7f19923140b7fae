#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "Platform/ML/MLMultiArray.h"

namespace platform::ml {

// Reads a model output's elements as 32-bit floats through the array's own strides, so that
// padded and densely packed outputs read alike: float32 elements as they are stored, float16
// elements converted. Storage is never reinterpreted as another type. The reader borrows the
// array, which must outlive it.
class MLFloatReader {
  public:
    // Throws MLModelError::invalidOutput naming `outputName` when the array holds neither
    // float32 nor float16 elements.
    MLFloatReader(const MLMultiArray& array, std::string_view outputName);

    // Copies destination.size() elements along the last dimension, starting at the element of
    // multi-index `rowStart` (one index per dimension). Throws std::out_of_range, before
    // anything is written, when the index or the run leaves the array.
    void readRow(const MLShape& rowStart, std::span<float> destination) const;

  private:
    const MLMultiArray& array_;
};

}  // namespace platform::ml

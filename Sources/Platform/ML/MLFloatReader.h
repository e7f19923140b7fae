#pragma once

#include <cstddef>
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

    // Copies `rows` runs along the last dimension into `destination`, one after another, each
    // of destination.size() ÷ rows elements: the first starts at the element of multi-index
    // `start` (one index per dimension), each next one a step further along `axis` (a dimension
    // before the last). Throws std::out_of_range, before anything is written, when a run leaves
    // the array or the destination does not split into `rows` runs.
    void readRows(const MLShape& start, std::size_t axis, std::int64_t rows,
                  std::span<float> destination) const;

  private:
    void readRun(std::int64_t storageOffset, std::span<float> destination) const;

    const MLMultiArray& array_;
};

}  // namespace platform::ml

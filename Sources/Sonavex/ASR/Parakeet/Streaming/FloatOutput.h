#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// A model output read as 32-bit floats whatever its storage: float32 as it is, float16
// converted element by element, through the array's strides. Any other element type is
// refused. Storage is never reinterpreted.
class FloatOutput {
  public:
    // Throws ASRError processingFailed naming the output when the array is missing or holds
    // neither float32 nor float16 elements.
    FloatOutput(std::shared_ptr<platform::ml::MLMultiArray> array, const std::string& name);

    const platform::ml::MLMultiArray& array() const { return *array_; }
    const platform::ml::MLShape& shape() const { return array_->shape(); }
    const platform::ml::MLShape& strides() const { return array_->strides(); }

    // The element at a storage offset (in elements), which the caller keeps inside the array.
    float at(std::int64_t storageOffset) const;

    // Copies `count` elements, `sourceStride` apart from `storageOffset` on, to `destination`.
    void copy(std::int64_t storageOffset, std::int64_t sourceStride, std::int64_t count,
              float* destination) const;

    // Column `index` of a [1, W, C] output, which the caller keeps inside it, as a new
    // contiguous float32 [1, W, 1]: one encoder frame or one prediction step.
    std::shared_ptr<platform::ml::MLMultiArray> column(std::int64_t index) const;

  private:
    std::shared_ptr<platform::ml::MLMultiArray> array_;
    const float* floats_ = nullptr;
    const platform::dsp::HalfBits* halves_ = nullptr;
};

// Checks that the output has the given rank and no empty dimension; throws ASRError
// processingFailed naming the output otherwise.
void requireNonEmptyRank(const FloatOutput& output, std::size_t rank, const std::string& name);

}  // namespace sonavex

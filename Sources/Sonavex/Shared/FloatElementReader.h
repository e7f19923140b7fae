#pragma once

#include <cstdint>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// Reads the elements of a model's output as 32-bit floats by storage offset: float32 in place,
// float16 widened (zeros, subnormals, infinities and NaN exactly), any other element type
// converted from its value. The array must outlive the reader.
class FloatElementReader {
  public:
    explicit FloatElementReader(const platform::ml::MLMultiArray& array);

    float operator()(std::int64_t storageOffset) const;

  private:
    const platform::ml::MLMultiArray& array_;
    const float* floats_ = nullptr;
    const platform::dsp::HalfBits* halves_ = nullptr;
};

}  // namespace sonavex

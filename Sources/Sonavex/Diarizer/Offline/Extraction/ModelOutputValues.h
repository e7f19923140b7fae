#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The first `count` values of a model output in logical order, through its strides: float32
// as stored, float16 by value. OfflineDiarizationError::processingFailed naming the output
// when it holds another element type or fewer values; never a read past the array.
std::vector<float> leadingFloatValues(const platform::ml::MLMultiArray& output, std::int64_t count,
                                      std::string_view outputName);

}  // namespace sonavex

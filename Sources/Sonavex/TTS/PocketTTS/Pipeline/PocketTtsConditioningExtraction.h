#pragma once

#include <cstdint>
#include <vector>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex::PocketTtsVoiceCloner {

// The first `frames` frames of `width` values of batch 0 of the Mimi encoder's [1, F, D]
// conditioning output, frame-major, in single precision. The caller has checked that the array
// has rank 3, frames ≤ F and width = D, so every read stays inside it. A densely packed output is
// copied (float32) or converted (float16) in one go; a padded one is gathered through its
// strides. Elements of any other type are converted by value.
std::vector<float> extractConditioning(const platform::ml::MLMultiArray& array, std::int64_t frames,
                                       std::int64_t width);

}  // namespace sonavex::PocketTtsVoiceCloner

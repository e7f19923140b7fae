#pragma once

#include <vector>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// Picks the best class of each frame of a model's [batch, frames, classes] scores.
class LogitsArgmax {
  public:
    LogitsArgmax() = delete;

    // The index of the largest score of each of the first `frames` frames of the first batch
    // entry; the lowest index wins ties. float32 scores are read in place, float16 scores
    // converted once. Throws std::invalid_argument for fewer than three dimensions, another
    // element type, or a frame count that is negative or beyond the array's frames.
    static std::vector<int> argmaxPerFrame(const platform::ml::MLMultiArray& logits, int frames);
};

}  // namespace sonavex

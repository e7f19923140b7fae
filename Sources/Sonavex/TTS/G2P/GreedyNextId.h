#pragma once

#include <cstdint>
#include <optional>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The greedy pick of an encoder-decoder's next id from its logits [1, n, V] (V the last
// dimension): the index of the largest score of row `position` of the first batch, scanning
// upwards from minus infinity and moving only on a strictly larger score, so the lowest index
// wins a tie and a NaN never wins; 0 when no score beats minus infinity or V is 0. Scores are
// read by value through the array's strides (float16 widened).
//
// None when the logits are not of rank 3 or hold fewer than position + 1 rows, so that a
// model's output of another shape is never read past its end.
std::optional<std::int32_t> greedyNextId(const platform::ml::MLMultiArray& logits,
                                         std::int64_t position);

}  // namespace sonavex

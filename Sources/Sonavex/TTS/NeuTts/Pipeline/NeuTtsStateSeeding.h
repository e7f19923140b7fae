#pragma once

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLState.h"

namespace sonavex::NeuTtsStateSeeding {

// Fills a fresh decode-model state from the prefill caches: for each layer i of 28, the 1,048,576
// float32 values from element i × 1,048,576 of "kv_k" (and "kv_v") converted to float16
// straight into the state tensor "kv_k_" + i (and "kv_v_" + i), a layer at a time. Everything
// is checked before anything is written; NeuTtsSynthesisError::missingOutput names the tensor
// at fault: a cache that is not float32 or holds fewer than 28 × 1,048,576 values ("kv_k",
// "kv_v"), a state tensor that is missing, not float16 or not 1,048,576 densely packed values
// ("kv_k_3"). A state is never left half seeded by a failure, nor used unseeded.
void seedState(platform::ml::MLState& state, const platform::ml::MLMultiArray& kvK,
               const platform::ml::MLMultiArray& kvV);

}  // namespace sonavex::NeuTtsStateSeeding

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace sonavex {

// The settings of the Nano speech-token sampler.
struct ChatterboxNanoSamplingSettings {
    float temperature = 0.8f;
    std::int64_t topK = 1000;
    float topP = 0.95f;
    float repetitionPenalty = 1.2f;
};

// Picks the next Nano speech token from `logits` (rewritten in place), in single precision and
// in this order: temperature (only when > 0 and ≠ 1), top-k (only when 1 ≤ topK < count; ties
// at the threshold kept), top-p (only when < 1; a stable order of the weights, the index whose
// running share first reaches topP kept), the repetition penalty on each distinct generated
// token's finite score, then one uniform draw from `rng` (always exactly one) weighing the
// finite scores. Returns the last index with weight when the walk ends, 0 when none has any.
// Generated tokens outside the scores are ignored.
std::size_t sampleChatterboxNanoToken(std::span<float> logits,
                                      std::span<const std::int64_t> generated,
                                      const ChatterboxNanoSamplingSettings& settings,
                                      SplitMix64& rng);

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace sonavex {

// Draws the next token of NeuTTS decoding among the k largest logits. One pass over the
// vocabulary, no sort: k slots (each a vocabulary index and its logit) fill in slot order, and
// afterwards a logit strictly greater than the smallest slot replaces it, the smallest slot
// being found again from slot 0, moving on only to a strictly smaller value. So NaN never
// enters, equal logits keep the lowest indices, and the slot order (not a sorted order) is the
// order the draw walks. The weights are exp(invT × (logit − largest)) in float with invT =
// 1 / max(temperature, 0.000001), normalised by their sum in slot order; the draw u is one
// SplitMix64 uniform rounded to float, and the walk returns the first slot where u minus the
// weights so far is at most 0.
//
// A sampler keeps its slots between draws, so decoding allocates only on its first draw. Not
// for concurrent use.
class NeuTtsTopKSampler {
  public:
    // The chosen vocabulary index. `k` below 1 works as 1; `excluding` (when given) never takes
    // a slot. A sum of weights not above 0 returns slot 0 without advancing the generator. A
    // walk that ends with u still above 0 returns the last slot that holds a logit. Throws
    // NeuTtsSynthesisError::missingOutput with "logits" when no logit can take a slot (every
    // one NaN, −∞ or excluded, or none at all).
    std::int32_t sample(std::span<const float> logits, int k, float temperature,
                        std::optional<std::int32_t> excluding, SplitMix64& generator);

  private:
    void fillSlots(std::span<const float> logits, std::size_t from, std::size_t to);

    std::vector<std::int32_t> slotIndex_;
    std::vector<float> slotValue_;
    std::vector<float> weight_;
    std::size_t minimumSlot_ = 0;
};

// One draw with a sampler of its own.
std::int32_t sampleTopK(std::span<const float> logits, int k, float temperature,
                        std::optional<std::int32_t> excluding, SplitMix64& generator);

}  // namespace sonavex

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace sonavex {

// Picks the next speech token of the multilingual Chatterbox language model from one step's
// logits. In this order, each step skipped when switched off:
//   1. repetition penalty (`repetitionPenalty` != 1): once per distinct id of `generated`, a
//      negative logit is multiplied by the penalty, any other divided by it;
//   2. temperature (`temperature` != 1): every logit times 1 / max(temperature, 0.000001);
//   3. softmax in single precision, summed in index order; a NaN logit gets probability 0;
//   4. min-p (`minP` > 0): probabilities below minP x the largest become 0, the rest renormalized;
//   5. top-p (`topP` < 1): by descending probability (ties by ascending index) the entries up
//      to and including the one whose running total reaches topP stay, the rest become 0, and
//      the kept ones are divided by that total;
//   6. one draw u = (next() >> 11) x 2^-53 rounded to float; walking the positive
//      probabilities in index order, subtract each from u and return the index where u <= 0,
//      else the last positive index (0 when there is none).
// On return `logits` holds the penalized, temperature-scaled values and `rng` has advanced by
// exactly one step, whatever the result (empty logits give 0). Ids of `generated` outside the
// logits are ignored. Allocates the probabilities, the distinct ids and, for top-p only, the
// sorted index list. Cannot fail.
std::size_t sampleSpeechToken(std::span<float> logits, std::span<const std::int32_t> generated,
                              float temperature, float repetitionPenalty, float minP, float topP,
                              SplitMix64& rng);

}  // namespace sonavex

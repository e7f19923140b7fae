#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/TTS/Chatterbox/Nano/Assets/ChatterboxNanoModels.h"
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoSampler.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTimingLine.h"

namespace sonavex {

// One text to 24 kHz speech with the Nano models. The recipe:
//   1. the text punctuation-normalised and tokenized (n ids); d = c + n + 1 must fit the
//      512-row prefill, c being the voice's conditioning rows (textTooLong(n, 511 − c));
//   2. prefill: "inputs_embeds" float32 [1, 512, 768] (conditioning, text rows, the start
//      token's speech row, zeros) and "input_len" int32 [d] → "logits" (6,563 scores), "kv_k"
//      and "kv_v" (12 layers of 1,179,648 values), which seed the decode model's float16 state;
//   3. decode, at most min(1,535 − d, 1,000) samples: the sampler sees [6561] until something
//      is generated; a stop ends it, tokens ≤ 6,560 are speech and more of them than the
//      capacity's budget fail at once (generationTooLong); the token goes back as its speech
//      row with "cur_len" d + k;
//   4. no speech tokens fail; three silence tokens 4,299 are appended and the flow and vocoder
//      stage renders 2 × (speech + 3) mel frames at the capacity's buckets.
// Every random number comes from one SplitMix64 seeded with the request's seed. A plain value
// over read-only models; every step runs on the caller's actor, which is given up while a model
// predicts.
class ChatterboxNanoSynthesizer {
  public:
    struct Result {
        std::vector<float> samples;
        // Tokens handed to the flow model, the silence included.
        std::int64_t tokenCount = 0;
        ChatterboxTimings timings;
    };

    explicit ChatterboxNanoSynthesizer(ChatterboxNanoModels models);

    // Throws ChatterboxError: textTooLong, generationTooLong, and processingFailed for missing
    // outputs ("prefill outputs missing", "decode outputs missing"), logits of another length
    // than 6,563 and "no speech tokens generated"; the models' and the stage's errors pass
    // unchanged; the platform's CancellationError before the prefill and between two decode
    // steps once the calling task is cancelled. Nothing survives a failed request.
    Result synthesize(std::string_view text, const ChatterboxNanoSamplingSettings& settings,
                      std::uint64_t seed, platform::concurrency::ActorExecutor& isolation) const;

  private:
    ChatterboxNanoModels models_;
};

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxModels.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxConstants.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxDecodeStateKeeper.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTimingLine.h"

namespace sonavex {

// The sampling parameters of one request, each defaulting to the model's own value.
struct ChatterboxSampling {
    // Classifier-free guidance: mixed = conditioned + weight × (conditioned − unconditioned).
    float cfgWeight = ChatterboxConstants::cfgWeight;
    float temperature = ChatterboxConstants::temperature;
    float repetitionPenalty = ChatterboxConstants::repetitionPenalty;
    float minP = ChatterboxConstants::minP;
    float topP = ChatterboxConstants::topP;
};

// One text in one language to 24 kHz speech with the multilingual models. The recipe:
//   1. the language lower-cased and checked; the text punctuation-normalised and tokenized,
//      255 put before and 0 after (n ids); g = c + n + 2 must fit the 256-row prefill, c being
//      the voice's conditioning rows (textTooLong(n, 254 − c) otherwise);
//   2. prefill: "inputs_embeds" [2, 256, 1024] and "input_len" [g] → "logits" (2 × 8194, the
//      conditioned row first), "align_attn" (3 × 2 × 1024), "kv_k" and "kv_v" (30 layers of
//      2,097,152 values), which seed the decode model's float16 state;
//   3. decode, at most min(1023 − g, 1000) tokens: guidance, the alignment analyzer (text
//      columns c ..< c + n, stop 6562), the sampler over the whole sequence (6561 first); a
//      stop ends it, tokens below 6561 are speech; the token goes back as speechEmb[token] +
//      speechPos[step + 1] with "cur_len" g + step, and the run's "logits" and "align_attn"
//      (3 × 1024) feed the next step; the run at the last step is not sampled;
//   4. no speech tokens fail; P + N over 500 is generationTooLong(N, 500 − P); the flow and
//      vocoder stage renders 2N mel frames.
// Every random number comes from one SplitMix64 seeded with the request's seed: one draw per
// sampled token, then the stage's. A value over read-only models and the decode state it keeps
// between its requests (ChatterboxDecodeStateKeeper: a request holds it from seeding to its last
// decode step, one overlapping request makes its own); copies share both. Every step runs on the
// caller's actor, which is given up while a model predicts.
class ChatterboxSynthesizer {
  public:
    struct Result {
        std::vector<float> samples;
        std::int64_t speechTokenCount = 0;
        ChatterboxTimings timings;
    };

    explicit ChatterboxSynthesizer(ChatterboxModels models);

    // Throws ChatterboxError: unsupportedLanguage, textTooLong, generationTooLong, and
    // processingFailed for a guidance weight that is not finite, for a missing or short model
    // output (named), and "no speech tokens generated"; the tokenizer's, the models' and the
    // stage's errors pass unchanged; the platform's CancellationError before the prefill and
    // between two decode steps once the calling task is cancelled. A failed (or cancelled)
    // request leaves nothing behind but the decode state
    // it gives back, which the next request seeds anew: equal requests give equal samples
    // whatever came before them.
    Result synthesize(std::string_view text, std::string_view language,
                      const ChatterboxSampling& sampling, std::uint64_t seed,
                      platform::concurrency::ActorExecutor& isolation) const;

  private:
    ChatterboxModels models_;
    std::shared_ptr<ChatterboxDecodeStateKeeper> states_;
};

}  // namespace sonavex

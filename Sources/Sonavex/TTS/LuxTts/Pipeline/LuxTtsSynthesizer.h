#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

class LuxTtsModelStore;

// What one LuxTTS pass returns.
struct LuxTtsSynthesisResult {
    // Mono audio in [−1, 1] at `sampleRate`.
    std::vector<float> samples;
    int sampleRate = 48000;
    // Mel frames of the prompt, frames generated for the text, and their sum.
    int promptFrames = 0;
    int generatedFrames = 0;
    int featuresLength = 0;
    // 0 from a pass; the manager fills them in.
    int redraws = 0;
    int residualPauses = 0;
};

// One LuxTTS pass: a prompt (24 kHz samples with the token ids of its transcript) and the token
// ids of a text become 48 kHz speech in the prompt's voice. The text encoder embeds the tokens
// in 256 slots; the flow-matching decoder integrates seeded noise over 1024 frame slots into a
// 100-band mel in four anchored Euler steps; the vocoder of the smallest bucket (282 or 555
// frames) holding the generated frames turns them into audio.
//
// Models (all arrays zero-filled; count = prompt + text tokens, P prompt frames, G generated
// frames, F = P + G, B the bucket):
//   TextEncoder  "tokens" int32 [1, 256] (ids in slots 0..count−1), "padding_mask" float32
//                [1, 256] (0 in those slots, 1 after) → "token_embeds" float32, last two
//                dimensions at least [count + 1, 100]
//   FmDecoder    "t" float32 [1], "x", "text_condition", "speech_condition" float32
//                [1, 1024, 100] (frames after F−1, after P−1 for the speech, zero),
//                "guidance_scale" float32 [1] (3.0), "padding_mask" float32 [1, 1024]
//                → "v" float32, last two dimensions at least [F, 100]
//   Vocoder<B>   "mel" float32 [1, 100, B], band-major → "audio" float32, rank at least 2, the
//                samples along the last dimension
// Outputs are read as rows: float32, stride 1 along the last dimension, row i at i times the
// stride of the one before.
//
// Holds no state of its own; several passes may run at once, sharing the store.
class LuxTtsSynthesizer {
  public:
    explicit LuxTtsSynthesizer(std::shared_ptr<LuxTtsModelStore> store);

    // Throws LuxTtsError: tokenizerFailed for no prompt or text ids, an id beyond 32 bits or
    // fewer than 2 generated frames; invalidPromptAudio for no samples, a speed not above 0,
    // samples that are not finite, a silent prompt or one too short for a frame; inputTooLong
    // past 255 tokens, 1024 frames or the largest bucket; degenerateDuration; inferenceFailed
    // naming the stage; notInitialized. `seed` 0 selects the default noise.
    LuxTtsSynthesisResult synthesize(std::span<const std::int64_t> promptTokenIds,
                                     std::span<const std::int64_t> textTokenIds,
                                     std::span<const float> promptAudio24k, float speed,
                                     std::uint64_t seed) const;

  private:
    AppLogger logger_;
    std::shared_ptr<LuxTtsModelStore> store_;
};

}  // namespace sonavex

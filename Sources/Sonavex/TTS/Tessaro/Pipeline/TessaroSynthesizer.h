#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Sonavex/TTS/Tessaro/Assets/TessaroModelStore.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroVariant.h"

namespace sonavex {

// One chunk of Tessaro symbol ids to mono audio at 24000 Hz: the encoder predicts each token's
// prior and log duration, the durations become frame counts, the prior expanded to frames is
// sampled with seeded noise into the latent, and the synthesizer of the smallest frame bucket
// holding the frames turns it into samples, which are cut to 256 per frame, faded at both
// edges and clamped to [-1, 1].
//
// The models' contract (N ids, C = 192 latent channels for micro and 128 for nano, bucket B):
//   encoder:          "tokens" int32 [1, 512] (the ids, then zeros), "x_mask" float32
//                     [1, 1, 512] (N ones, then zeros) → "m_p" and "logs_p" (C × 512 values,
//                     (c, t) at c·512 + t) and "logw" (at least N values)
//   synthesizer_f<B>: "z_p" float32 [1, C, B], "y_mask" float32 [1, 1, B] (T ones, then zeros)
//                     → "audio" (256·B samples expected)
// Outputs may be float16, float32 or float64 and are read as flat row-major floats (padded
// layouts through their strides; a float16 NaN reads as the quiet NaN 0x7FC00000).
//
// A value holding no mutable state: it asks the store for the encoder and the bucket model (on
// the store's actor) and runs everything else on the caller's thread, the two predictions one
// after the other. Each call draws its own noise.
class TessaroSynthesizer {
  public:
    TessaroSynthesizer(std::shared_ptr<TessaroModelStore> store, TessaroVariant variant);

    // The samples of one chunk, at most 256 per frame. Frames per token are
    // ceil(exp(logw) / speed), negatives raised to 0 (TessaroDurations); the latent's noise
    // comes from `noiseSeed` scaled by `noiseScale` (TessaroLatentSampler).
    //
    // Throws TessaroError, in this order: inputProcessingFailed "token count <N> out of range
    // (1...512)"; notInitialized without an encoder; predictionFailed with the runtime's
    // description when the encoder fails; predictionFailed for "m_p", "logs_p" and "logw" in
    // turn when missing ("missing output '<name>'"), of another element type ("unsupported
    // dtype for '<name>'") or too short ("output '<name>' holds 3 values, at least 98304
    // needed"); the durations' predictionFailed; inputProcessingFailed "predicted zero total
    // duration" for no frames; durationOverflow(T, 2048) beyond 2048 frames; the store's
    // bucket failures; then the synthesizer's prediction and "audio" as above. The multi-array
    // constructor's own errors pass through unchanged.
    std::vector<float> synthesize(std::span<const std::int32_t> tokens, float noiseScale,
                                  float speed, std::uint64_t noiseSeed) const;

  private:
    std::shared_ptr<TessaroModelStore> store_;
    TessaroVariant variant_;
};

}  // namespace sonavex

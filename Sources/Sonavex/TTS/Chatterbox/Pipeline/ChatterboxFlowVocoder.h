#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"
#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace sonavex {

// The windows a flow and vocoder pair is exported with: 500 tokens and 1,000 mel frames for
// the multilingual models and the Nano's standard capacity, 1,000 and 2,000 for its extended.
struct ChatterboxFlowBuckets {
    std::int64_t flowTokens = 500;
    std::int64_t melFrames = 1000;
};

// The last stage of both Chatterbox synthesizers: speech tokens to a mel spectrogram (flow)
// and mel frames to 24 kHz samples (vocoder), both driven by the request's generator. Runs on
// the caller's thread; the models may be shared with other callers.
//
// Geometry, with P the voice's prompt tokens, N the new speech tokens, T and F the buckets:
//   flow in   "tokens" int32 [1, T]: the P prompt then the N speech tokens, zeros after
//             "token_len", "prompt_len" int32 [1]: P + N, P
//             "prompt_feat" float32 [1, F, 80]: the voice's 2P prompt frames, zeros after
//             "embedding" float32 [1, 192]: the voice's speaker embedding
//             "z" float32 [1, 80, F]: a normal for each frame below 2(P + N), channel by
//             channel, zeros after
//   flow out  "mel" [1, 80, F], value (c, f) at c × F + f
//   vocoder in  "mel" float32 [1, 80, F]: the flow frames 2P ..< 2P + melFrames, zeros after
//               "phase_vec" float32 [1, 9, 1]: 0, then 8 phases in [−π, π)
//               "noise" float32 [1, 9, F × 480]: normals in element order, every one drawn
//   vocoder out "audio": samples, trimmed to melFrames × 480, the first 480 silenced and the
//               next 480 faded in by a raised cosine.
// Draws: 2 per "z" value, then 8 for "phase_vec", then 2 per "noise" value.
class ChatterboxFlowVocoder {
  public:
    ChatterboxFlowVocoder(std::shared_ptr<const platform::ml::MLModel> flow,
                          std::shared_ptr<const platform::ml::MLModel> vocoder,
                          ChatterboxFlowBuckets buckets);

    // The flow model's "mel". Fails with processingFailed when P + N passes the token bucket,
    // 2(P + N) the mel bucket or the voice does not fit the inputs, and with "flow output
    // missing"; the model's errors pass unchanged.
    std::shared_ptr<platform::ml::MLMultiArray> runFlow(const ChatterboxTables::Voice& voice,
                                                        std::span<const std::int32_t> speechTokens,
                                                        SplitMix64& rng) const;

    // The samples of the `melFrames` (2N) frames that follow the voice's prompt in `mel`.
    // Fails with processingFailed when those frames pass the mel bucket or `mel` holds fewer
    // than 80 × F values, with "vocoder output missing", and as floatBuffer does.
    std::vector<float> runVocoder(const ChatterboxTables::Voice& voice,
                                  const platform::ml::MLMultiArray& mel, std::int64_t melFrames,
                                  SplitMix64& rng) const;

    struct Rendered {
        std::vector<float> samples;
        double flowSeconds = 0;
        double vocoderSeconds = 0;
    };

    // runFlow, then runVocoder over the 2N frames that follow the prompt, each timed and with
    // `isolation` given up while its model predicts. Fails as those two do.
    Rendered render(const ChatterboxTables::Voice& voice,
                    std::span<const std::int32_t> speechTokens, SplitMix64& rng,
                    platform::concurrency::ActorExecutor& isolation) const;

  private:
    std::shared_ptr<const platform::ml::MLModel> flow_;
    std::shared_ptr<const platform::ml::MLModel> vocoder_;
    ChatterboxFlowBuckets buckets_;
};

}  // namespace sonavex

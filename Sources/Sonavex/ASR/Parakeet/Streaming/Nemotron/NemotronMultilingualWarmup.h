#pragma once

#include <cstdint>
#include <memory>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The streaming state a warm-up runs on, read and never written.
struct NemotronMultilingualWarmupState {
    std::shared_ptr<platform::ml::MLMultiArray> cacheChannel;
    std::shared_ptr<platform::ml::MLMultiArray> cacheTime;
    std::shared_ptr<platform::ml::MLMultiArray> cacheLen;
    std::shared_ptr<platform::ml::MLMultiArray> hState;
    std::shared_ptr<platform::ml::MLMultiArray> cState;
    std::int32_t promptId = 0;
};

// Runs each kind of model once on zero inputs before the first chunk, so that the first chunk
// does not pay for the runtime's first-use work: the encoder on a zero mel with the current
// caches and prompt; the first decode path loaded of B2, B1, then the bare decoder and joint
// (B3 is not warmed); then the batched joint through its own prediction options. Results are
// thrown away and failures ignored, so nothing of the recognizer changes; it ends with the info
// line "Model warm-up complete". Without the encoder, the caches or the decoder state it does
// nothing and logs nothing.
void warmupModels(const NemotronMultilingualDecodeContext& context,
                  const NemotronMultilingualStreamingConfig& config,
                  const NemotronMultilingualWarmupState& state, const AppLogger& logger);

}  // namespace sonavex

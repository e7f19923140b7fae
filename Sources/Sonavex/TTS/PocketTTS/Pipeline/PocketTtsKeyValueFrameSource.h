#pragma once

#include <memory>
#include <span>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsChunkFrames.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/SeededRNG.h"

namespace sonavex::PocketTtsSynthesizer {

// The flow LM of one chunk on the key-value-cache models: a step runs the step model on the
// chunk's conditioned cache, which it moves on; a kept step's latent is flow-decoded from the
// running generator's noise, so a step the plan drops draws none. Split-form step models take
// the BOS embedding's values as their first sequence; unified ones get it through "bos_emb" and
// start from NaN. The references must outlive the source.
class KeyValueFrameSource final : public ChunkFrameSource {
  public:
    // Throws processingFailed when a split-form model's BOS values are not one latent frame.
    KeyValueFrameSource(KVCacheState& cache, const platform::ml::MLModel& stepModel,
                        const PocketTtsLayerKeys& stepKeys,
                        const std::shared_ptr<platform::ml::MLMultiArray>& bosEmb,
                        std::span<const float> bosEmbedding, const platform::ml::MLModel& flowModel,
                        float temperature, SeededRNG& rng);

    float step() override;
    Latent latent() override;
    void continueFrom(const Latent& latent) override;

  private:
    KVCacheState& cache_;
    const platform::ml::MLModel& stepModel_;
    const PocketTtsLayerKeys& stepKeys_;
    const std::shared_ptr<platform::ml::MLMultiArray>& bosEmb_;
    const platform::ml::MLModel& flowModel_;
    const float temperature_;
    SeededRNG& rng_;
    std::shared_ptr<platform::ml::MLMultiArray> sequence_;
    // The last step's hidden state, until its latent is decoded.
    std::shared_ptr<platform::ml::MLMultiArray> transformerOut_;
};

}  // namespace sonavex::PocketTtsSynthesizer

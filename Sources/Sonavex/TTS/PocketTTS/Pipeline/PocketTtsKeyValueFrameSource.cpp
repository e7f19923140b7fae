/*
 * Generates a chunk's frames in a cycle: step() runs the transformer and keeps its hidden state,
 * latent() decodes that state, and continueFrom() makes a latent the next step's input.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsKeyValueFrameSource.h"

#include <utility>

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowDecoder.h"

namespace sonavex::PocketTtsSynthesizer {

KeyValueFrameSource::KeyValueFrameSource(
    KVCacheState& cache, const platform::ml::MLModel& stepModel, const PocketTtsLayerKeys& stepKeys,
    const std::shared_ptr<platform::ml::MLMultiArray>& bosEmb, std::span<const float> bosEmbedding,
    const platform::ml::MLModel& flowModel, float temperature, SeededRNG& rng)
    : cache_(cache),
      stepModel_(stepModel),
      stepKeys_(stepKeys),
      bosEmb_(bosEmb),
      flowModel_(flowModel),
      temperature_(temperature),
      rng_(rng),
      sequence_(stepKeys.vCacheKeys ? createSequenceFromLatent(bosEmbedding)
                                    : createNaNSequence()) {}

// The sequence is left as it was, so without continueFrom() the next step feeds the same input
// again.
float KeyValueFrameSource::step() {
    FlowLMStepOutput out = runFlowLMStep(sequence_, bosEmb_, cache_, stepModel_, stepKeys_);
    transformerOut_ = std::move(out.transformerOut);
    return out.eosLogit;
}

Latent KeyValueFrameSource::latent() {
    // Taking the pointer out lets each hidden state be decoded once only. A step() must therefore
    // come before every latent(), or the pointer dereferenced below is null.
    const auto transformerOut = std::exchange(transformerOut_, nullptr);
    return flowDecode(*transformerOut, temperature_, flowModel_, rng_);
}

void KeyValueFrameSource::continueFrom(const Latent& latent) {
    sequence_ = createSequenceFromLatent(latent);
}

}  // namespace sonavex::PocketTtsSynthesizer

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsBundle.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"

// One autoregressive step of the flow-LM transformer and the small inputs it takes.
namespace sonavex::PocketTtsSynthesizer {

struct FlowLMStepOutput {
    // The hidden state the flow decoder turns into a latent, as the model returned it.
    std::shared_ptr<platform::ml::MLMultiArray> transformerOut;
    // End of speech fires when this is above PocketTtsConstants::eosThreshold.
    float eosLogit = 0.0F;
};

// Runs the step model on `sequence` and the cache, after checking the cache has room for one
// more position, and adopts the returned cache into `state`. "bos_emb" goes only to
// unified-form models. Throws processingFailed for missing keys or outputs.
FlowLMStepOutput runFlowLMStep(const std::shared_ptr<platform::ml::MLMultiArray>& sequence,
                               const std::shared_ptr<platform::ml::MLMultiArray>& bosEmb,
                               KVCacheState& state, const platform::ml::MLModel& model,
                               const PocketTtsLayerKeys& layerKeys);

// The rows of the pack's text embedding table (PocketTtsConstantsBundle::textEmbedTable, 1024
// floats a row) for the token ids; an id outside the table is clamped to its nearest row with a
// warning.
std::vector<std::vector<float>> embedTokens(std::span<const int> ids,
                                            std::span<const float> textEmbedTable);
// The rows of a chunk's normalized text: its tokens in the pack's tokenizer, embedded as
// embedTokens does. Empty text is not tokenized and has none.
std::vector<std::vector<float>> embedText(std::string_view normalized,
                                          const PocketTtsConstantsBundle& constants);

// [1, 1, 32] of the 32 latent values: the next step's sequence. Throws processingFailed for
// any other count.
std::shared_ptr<platform::ml::MLMultiArray> createSequenceFromLatent(std::span<const float> latent);
// [1, 1, 32] of quiet NaN (bits 7FC00000): a unified-form model's first sequence of a chunk.
std::shared_ptr<platform::ml::MLMultiArray> createNaNSequence();
// [32] of the bundle's BOS embedding. Throws processingFailed for any other count.
std::shared_ptr<platform::ml::MLMultiArray> createBosEmbedding(std::span<const float> bosEmbedding);

}  // namespace sonavex::PocketTtsSynthesizer

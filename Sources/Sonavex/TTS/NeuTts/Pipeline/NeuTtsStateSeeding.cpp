/*
 * Checks that both prefill caches hold float32, then hands the layer-by-layer transfer to
 * ModelArrayTransfer and reports failures as NeuTtsSynthesisError naming the tensor.
 */
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsStateSeeding.h"

#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"
#include "Sonavex/TTS/NeuTts/NeuTtsSynthesisError.h"
#include "Sonavex/TTS/Shared/ModelArrayTransfer.h"

namespace sonavex::NeuTtsStateSeeding {

void seedState(platform::ml::MLState& state, const platform::ml::MLMultiArray& kvK,
               const platform::ml::MLMultiArray& kvV) {
    // Both types are settled before the transfer begins, so a wrong kv_v is refused before a layer
    // of kv_k reaches the state.
    if (kvK.dataType() != platform::ml::MLMultiArrayDataType::float32)
        throw NeuTtsSynthesisError::missingOutput("kv_k");
    if (kvV.dataType() != platform::ml::MLMultiArrayDataType::float32)
        throw NeuTtsSynthesisError::missingOutput("kv_v");
    try {
        ModelArrayTransfer::seedState(state, {kvK, "kv_k"}, {kvV, "kv_v"},
                                      NeuTtsConstants::layerCount,
                                      NeuTtsConstants::layerCacheElements);
    } catch (const ModelArrayTransfer::Fault& fault) {
        // Callers of the pipeline then meet one error type here.
        throw NeuTtsSynthesisError::missingOutput(fault.subject());
    }
}

}  // namespace sonavex::NeuTtsStateSeeding

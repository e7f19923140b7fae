/*
 * Prepares the flow language model's inputs and runs it one position at a time. Text becomes table
 * rows through embedText and embedTokens. A sequence built from NaN or from a latent goes into
 * runFlowLMStep, which returns a hidden state and an end-of-speech logit and leaves the updated
 * cache in the caller's state for the next step.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"

#include <algorithm>
#include <bit>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

namespace ml = platform::ml;

constexpr std::int64_t latentWidth = PocketTtsConstants::latentDim;
constexpr std::int64_t embeddingWidth = PocketTtsConstants::embeddingDim;

// The count is checked before the copy because the copy writes as many floats as it is given. The
// shape must hold latentWidth elements, as [1, 1, 32] and [32] both do.
std::shared_ptr<ml::MLMultiArray> latentSizedArray(std::span<const float> values, ml::MLShape shape,
                                                   const char* what) {
    if (static_cast<std::int64_t>(values.size()) != latentWidth) {
        throw PocketTTSError::processingFailed(std::string(what) + " has " +
                                               std::to_string(values.size()) +
                                               " values, expected " + std::to_string(latentWidth));
    }
    auto array = ml::MLMultiArray::make(std::move(shape), ml::MLMultiArrayDataType::float32);
    std::copy(values.begin(), values.end(), array->data<float>());
    return array;
}

}  // namespace

FlowLMStepOutput runFlowLMStep(const std::shared_ptr<ml::MLMultiArray>& sequence,
                               const std::shared_ptr<ml::MLMultiArray>& bosEmb, KVCacheState& state,
                               const ml::MLModel& model, const PocketTtsLayerKeys& layerKeys) {
    validateKVCacheCapacity(kvCachePosition(state), 1);
    // PocketTtsLayerKeys::discover clears both names for models of another kind than flowlm. Such
    // keys stop here, before the empty optionals are dereferenced below.
    if (!layerKeys.transformerOut || !layerKeys.eosLogit) {
        throw PocketTTSError::processingFailed(
            "flowlm_step layer keys missing transformer/eos outputs");
    }
    ml::MLFeatureDictionary inputs{{"sequence", ml::MLFeatureValue::fromMultiArray(sequence)}};
    // Separate value-cache names mark a split-form model, which receives the BOS values as its
    // first sequence instead.
    if (!layerKeys.vCacheKeys) {
        inputs.emplace("bos_emb", ml::MLFeatureValue::fromMultiArray(bosEmb));
    }
    addCacheInputs(inputs, state, static_cast<std::int64_t>(layerKeys.cacheKeys.size()));
    const auto outputs = model.prediction(ml::MLDictionaryFeatureProvider(std::move(inputs)));

    auto transformerOut = multiArrayOutput(*outputs, *layerKeys.transformerOut);
    if (!transformerOut) {
        throw PocketTTSError::processingFailed("Missing flowlm_step transformer output");
    }
    const auto eos = multiArrayOutput(*outputs, *layerKeys.eosLogit);
    if (!eos || eos->count() == 0) {
        throw PocketTTSError::processingFailed("Missing flowlm_step EOS logit");
    }
    const auto eosLogit = static_cast<float>(eos->value(0));
    // The cache is adopted last, so a missing hidden state or logit throws before the returned
    // cache reaches the state.
    extractCacheOutputs(*outputs, state, layerKeys, "flowlm_step");
    return {std::move(transformerOut), eosLogit};
}

std::vector<std::vector<float>> embedTokens(std::span<const int> ids,
                                            std::span<const float> textEmbedTable) {
    // Integer division drops an incomplete last row: 2500 floats at 1024 a row give 2 rows.
    const auto rows = static_cast<std::int64_t>(textEmbedTable.size()) / embeddingWidth;
    // With no rows the clamp below would have an upper bound of -1 under its lower bound of 0,
    // which is undefined. An empty id list never reaches the clamp, so it passes even with an
    // empty table.
    if (rows < 1 && !ids.empty()) {
        throw PocketTTSError::processingFailed("text embedding table holds no rows");
    }
    std::vector<std::vector<float>> embeddings;
    embeddings.reserve(ids.size());
    for (const int id : ids) {
        // Widening to 64 bits keeps the offset row * embeddingWidth from overflowing an int. With
        // 4000 rows, id -3 becomes row 0 and id 4000 becomes row 3999.
        std::int64_t row = id;
        if (row < 0 || row >= rows) {
            logger().warning("Token ID " + std::to_string(id) + " out of range [0, " +
                             std::to_string(rows) + "), clamping");
            row = std::clamp<std::int64_t>(row, 0, rows - 1);
        }
        const auto start = textEmbedTable.begin() + row * embeddingWidth;
        // Each row is copied, so the result stays valid after the table is gone.
        embeddings.emplace_back(start, start + embeddingWidth);
    }
    return embeddings;
}

std::vector<std::vector<float>> embedText(std::string_view normalized,
                                          const PocketTtsConstantsBundle& constants) {
    const std::vector<int> ids =
        normalized.empty() ? std::vector<int>{} : constants.tokenizer.encode(normalized);
    return embedTokens(ids, constants.textEmbedTable);
}

std::shared_ptr<ml::MLMultiArray> createSequenceFromLatent(std::span<const float> latent) {
    return latentSizedArray(latent, {1, 1, latentWidth}, "latent");
}

std::shared_ptr<ml::MLMultiArray> createNaNSequence() {
    auto sequence = ml::MLMultiArray::make({1, 1, latentWidth}, ml::MLMultiArrayDataType::float32);
    std::fill_n(sequence->data<float>(), latentWidth, std::bit_cast<float>(0x7FC00000U));
    return sequence;
}

// The shape is one-dimensional here, while the same values used as a split-form model's first
// sequence go through createSequenceFromLatent as [1, 1, 32].
std::shared_ptr<ml::MLMultiArray> createBosEmbedding(std::span<const float> bosEmbedding) {
    return latentSizedArray(bosEmbedding, {latentWidth}, "bos embedding");
}

}  // namespace sonavex::PocketTtsSynthesizer

/*
 * Fills the flow LM's key-value cache from a voice and then a text, so that frame generation can
 * go on from there. The voice comes either from its stored snapshot, which needs no model call, or
 * from rows of floats run through a model; text embeddings take the same row path. Rows go through
 * the batched prefill model when it is complete and enabled, else one at a time through the step
 * model. Each call reads the state's arrays and its outputs replace them, so the calls must run in
 * sequence.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

namespace ml = platform::ml;

constexpr std::int64_t conditioningWidth = PocketTtsConstants::embeddingDim;
constexpr std::int64_t prefillBatchRows = PocketTtsConstants::condPrefillMaxTokens;

// Turns a missing output into an error before it can enter the state, so no null array is adopted.
// `what` carries the model label and the role, as in "Missing cond_step cache output: " and the
// name.
std::shared_ptr<ml::MLMultiArray> requiredCacheOutput(const ml::MLFeatureProvider& outputs,
                                                      const std::string& name,
                                                      const std::string& what) {
    std::shared_ptr<ml::MLMultiArray> array = multiArrayOutput(outputs, name);
    if (!array) {
        throw PocketTTSError::processingFailed("Missing " + what + " output: " + name);
    }
    return array;
}

// One conditioning row through the conditioner step model, after checking it fits the cache.
void runCondStep(std::span<const float> row, KVCacheState& state, const ml::MLModel& model,
                 const PocketTtsLayerKeys& layerKeys) {
    // Checked before the model runs, as the step fills one more position: from 511 it goes ahead
    // and ends at 512, from 512 it throws.
    validateKVCacheCapacity(kvCachePosition(state), 1);
    ml::MLFeatureDictionary inputs{
        {"conditioning",
         ml::MLFeatureValue::fromMultiArray(createConditioningToken(row, 0, conditioningWidth))}};
    addCacheInputs(inputs, state, static_cast<std::int64_t>(layerKeys.cacheKeys.size()));
    const auto outputs = model.prediction(ml::MLDictionaryFeatureProvider(std::move(inputs)));
    extractCacheOutputs(*outputs, state, layerKeys, "cond_step");
}

// The rows laid end to end, each at exactly 1024 floats (cut or zero-padded).
std::vector<float> rowsEndToEnd(const std::vector<std::vector<float>>& rows) {
    // The zero fill is the padding: a row of 1000 floats leaves its last 24 at zero, while one of
    // 1100 loses its last 76 in the copy below.
    std::vector<float> flat(rows.size() * conditioningWidth, 0.0F);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::size_t floats =
            std::min(rows[row].size(), static_cast<std::size_t>(conditioningWidth));
        std::copy_n(rows[row].begin(), floats, flat.begin() + row * conditioningWidth);
    }
    return flat;
}

// Conditions the state on `rows` rows of 1024 floats laid end to end, batched or one by one.
void conditionOnFlatRows(std::span<const float> flatRows, std::int64_t rows, KVCacheState& state,
                         const ml::MLModel& model, const PocketTtsLayerKeys& layerKeys,
                         const PocketTtsFastPrefill& fastPrefill) {
    // The batched model comes with its own layer keys because extractCacheOutputs finds outputs by
    // name, and the two models need not name theirs alike.
    if (fastPrefill.enabled && fastPrefill.model != nullptr && fastPrefill.layerKeys != nullptr) {
        runCondPrefill(flatRows, rows, state, *fastPrefill.model, *fastPrefill.layerKeys);
        return;
    }
    for (std::int64_t row = 0; row < rows; ++row) {
        // `flatRows` must hold at least `rows` × 1024 floats here, since subspan does not check
        // its range; runCondPrefill cuts its copy at the end of the data instead.
        runCondStep(flatRows.subspan(row * conditioningWidth, conditioningWidth), state, model,
                    layerKeys);
    }
}

// Layer 0's counter as an integer for the log; a counter that is no finite number reads as 0.
std::int64_t firstLayerPosition(const KVCacheState& state) {
    // Serves the log line alone, so it returns 0 where kvCachePosition would throw for a state
    // without counters.
    if (state.positions.empty() || state.positions.front()->count() == 0) {
        return 0;
    }
    const double value = state.positions.front()->value(0);
    // Casting a double outside the int64 range is undefined, so the value is first held just
    // inside it; the limit is about 9.22e18.
    return std::isfinite(value) ? static_cast<std::int64_t>(std::clamp(value, -9.2e18, 9.2e18)) : 0;
}

}  // namespace

std::vector<float> voiceConditioningRows(const PocketTtsVoiceData& voiceData,
                                         const std::optional<std::vector<float>>& bosBeforeVoice,
                                         std::string_view missingBosMessage) {
    if (!bosBeforeVoice) {
        throw PocketTTSError::processingFailed(std::string(missingBosMessage));
    }
    if (static_cast<std::int64_t>(bosBeforeVoice->size()) != conditioningWidth) {
        throw PocketTTSError::processingFailed(
            "bos_before_voice has " + std::to_string(bosBeforeVoice->size()) +
            " floats, expected " + std::to_string(conditioningWidth));
    }
    // Whole frames only, as the division drops a remainder: 2,500 floats count as 2 frames, so a
    // promptLength of 3 is refused.
    const std::int64_t promptFrames =
        static_cast<std::int64_t>(voiceData.audioPrompt.size()) / conditioningWidth;
    // This bound keeps the insert below inside `audioPrompt`. conditionOnPrompt calls here only
    // with a promptLength of at least 1.
    if (voiceData.promptLength > promptFrames) {
        throw PocketTTSError::processingFailed(
            "voice promptLength " + std::to_string(voiceData.promptLength) + " exceeds the " +
            std::to_string(promptFrames) + " frames of its audio prompt");
    }
    std::vector<float> rows = *bosBeforeVoice;
    rows.insert(rows.end(), voiceData.audioPrompt.begin(),
                voiceData.audioPrompt.begin() + voiceData.promptLength * conditioningWidth);
    return rows;
}

std::shared_ptr<ml::MLMultiArray> createConditioningToken(std::span<const float> values,
                                                          std::int64_t offset, std::int64_t dim) {
    const auto count = static_cast<std::int64_t>(values.size());
    // Comparing `dim` with `count - offset` avoids a sum that could overflow, and the earlier
    // tests make that difference non-negative. With 1024 floats and offset 1000, a `dim` of 24
    // passes and 25 throws.
    if (offset < 0 || dim < 0 || offset > count || dim > count - offset) {
        throw PocketTTSError::processingFailed(
            "conditioning token of " + std::to_string(dim) + " floats at " +
            std::to_string(offset) + " lies outside its " + std::to_string(count) + " floats");
    }
    auto token = ml::MLMultiArray::make({1, 1, dim}, ml::MLMultiArrayDataType::float32);
    std::copy_n(values.begin() + offset, dim, token->data<float>());
    return token;
}

// The state's own form, not the model's keys, picks the input names, so the state must have been
// made in the form the model takes. The lists are indexed unchecked and must hold at least
// `layers` entries.
void addCacheInputs(ml::MLFeatureDictionary& inputs, const KVCacheState& state,
                    std::int64_t layers) {
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        const std::string index = std::to_string(layer);
        if (state.vCaches) {
            inputs.insert_or_assign("k_cache" + index,
                                    ml::MLFeatureValue::fromMultiArray(state.caches[layer]));
            inputs.insert_or_assign("v_cache" + index,
                                    ml::MLFeatureValue::fromMultiArray((*state.vCaches)[layer]));
        } else {
            inputs.insert_or_assign("cache" + index,
                                    ml::MLFeatureValue::fromMultiArray(state.caches[layer]));
        }
        inputs.insert_or_assign("position" + index,
                                ml::MLFeatureValue::fromMultiArray(state.positions[layer]));
    }
}

// Works layer by layer, so a throw at a later layer leaves the earlier ones already on the new
// outputs. After a failure the state is a mix of two steps and must not be used to go on.
void extractCacheOutputs(const ml::MLFeatureProvider& outputs, KVCacheState& state,
                         const PocketTtsLayerKeys& layerKeys, const std::string& modelLabel) {
    for (std::size_t layer = 0; layer < layerKeys.cacheKeys.size(); ++layer) {
        auto cache =
            requiredCacheOutput(outputs, layerKeys.cacheKeys[layer], modelLabel + " cache");
        auto position =
            requiredCacheOutput(outputs, layerKeys.positionKeys[layer], modelLabel + " position");
        // Only this record's pointers change; the old array is not written to. A copy of the
        // record made earlier therefore keeps its arrays, which prefillKVCacheInto depends on.
        state.caches[layer] = std::move(cache);
        state.positions[layer] = std::move(position);
        if (layerKeys.vCacheKeys) {
            auto valueCache = requiredCacheOutput(outputs, (*layerKeys.vCacheKeys)[layer],
                                                  modelLabel + " v-cache");
            if (state.vCaches) {
                (*state.vCaches)[layer] = std::move(valueCache);
            }
        }
    }
}

void runCondPrefill(std::span<const float> flatConditioning, std::int64_t tokenCount,
                    KVCacheState& state, const ml::MLModel& model,
                    const PocketTtsLayerKeys& layerKeys) {
    if (tokenCount < 1) {
        return;
    }
    // The full count is checked once, up front, so an overlong input fails before any batch runs:
    // at position 200, 312 tokens fit and 313 throw.
    validateKVCacheCapacity(kvCachePosition(state), tokenCount);
    const auto layers = static_cast<std::int64_t>(layerKeys.cacheKeys.size());
    const auto available = static_cast<std::int64_t>(flatConditioning.size());
    for (std::int64_t done = 0; done < tokenCount;) {
        // For 300 tokens the loop makes two calls, of 256 and 44 rows.
        const std::int64_t rows = std::min(tokenCount - done, prefillBatchRows);
        auto conditioning = ml::MLMultiArray::make({1, prefillBatchRows, conditioningWidth},
                                                   ml::MLMultiArrayDataType::float32);
        // Both limits keep the copy inside the input when it holds fewer floats than `tokenCount`
        // rows need: for 2 tokens and 1,500 floats, `start` is 0 and 1,500 floats are copied
        // instead of 2,048. Capping `start` also keeps `available - start` from going negative.
        const std::int64_t start = std::min(done * conditioningWidth, available);
        const std::int64_t floats = std::min(rows * conditioningWidth, available - start);
        std::copy_n(flatConditioning.begin() + start, floats, conditioning->data<float>());
        // The conditioning array has 256 rows in every call, so the model learns from this how
        // many belong to the batch: 44 in the second call for 300 tokens.
        auto validLength = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
        validLength->data<float>()[0] = static_cast<float>(rows);

        ml::MLFeatureDictionary inputs{
            {"conditioning", ml::MLFeatureValue::fromMultiArray(std::move(conditioning))},
            {"valid_len", ml::MLFeatureValue::fromMultiArray(std::move(validLength))}};
        addCacheInputs(inputs, state, layers);
        const auto outputs = model.prediction(ml::MLDictionaryFeatureProvider(std::move(inputs)));
        // Must happen before the next batch, whose inputs are the caches and counters returned
        // here.
        extractCacheOutputs(*outputs, state, layerKeys, "cond_prefill");
        done += rows;
    }
}

namespace {

// Conditions `state`, fresh or a snapshot's, on a cloned voice's BOS-before-voice row and prompt
// frames; nothing for a voice with a snapshot or without prompt frames.
void conditionOnPrompt(const PocketTtsVoiceData& voiceData,
                       const std::optional<std::vector<float>>& bosBeforeVoice, KVCacheState& state,
                       const ml::MLModel& model, const PocketTtsLayerKeys& layerKeys,
                       const PocketTtsFastPrefill& fastPrefill) {
    // A snapshot's caches already contain the voice, so running the prompt as well would condition
    // on it twice. Returning here also means that such a voice needs no BOS-before-voice row.
    if (voiceData.cacheSnapshot || voiceData.promptLength < 1) {
        return;
    }
    const std::vector<float> voiceRows = voiceConditioningRows(
        voiceData, bosBeforeVoice,
        "PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. Re-download "
        "the language pack to get constants_bin/bos_before_voice.bin (added in the Sonavex "
        "#592 fix).");
    // The extra row is the BOS-before-voice one: a promptLength of 125 gives 126 rows, or 129,024
    // floats.
    conditionOnFlatRows(voiceRows, voiceData.promptLength + 1, state, model, layerKeys,
                        fastPrefill);
}

}  // namespace

KVCacheState conditionOnVoice(const PocketTtsVoiceData& voiceData,
                              const std::optional<std::vector<float>>& bosBeforeVoice,
                              const ml::MLModel& model, const PocketTtsLayerKeys& layerKeys,
                              PocketTtsFastPrefill fastPrefill) {
    // Layer count and cache form both come from the step model's keys, so the state matches the
    // inputs and outputs of that model. The batched model works on the same state and must agree
    // with it.
    const auto layers = static_cast<std::int64_t>(layerKeys.cacheKeys.size());
    const bool splitKV = layerKeys.vCacheKeys.has_value();
    if (voiceData.cacheSnapshot) {
        return kvCacheStateFromSnapshot(*voiceData.cacheSnapshot, layers, splitKV);
    }
    KVCacheState state = emptyKVCacheState(layers, splitKV);
    conditionOnPrompt(voiceData, bosBeforeVoice, state, model, layerKeys, fastPrefill);
    return state;
}

void conditionOnRows(const std::vector<std::vector<float>>& rows, KVCacheState& state,
                     const ml::MLModel& model, const PocketTtsLayerKeys& layerKeys,
                     PocketTtsFastPrefill fastPrefill) {
    if (rows.empty()) {
        return;
    }
    // The temporary vector lives until the call returns, so the span taken over it stays valid
    // throughout.
    conditionOnFlatRows(rowsEndToEnd(rows), static_cast<std::int64_t>(rows.size()), state, model,
                        layerKeys, fastPrefill);
}

KVCacheState prefillKVCache(const PocketTtsVoiceData& voiceData,
                            const std::vector<std::vector<float>>& textEmbeddings,
                            const std::optional<std::vector<float>>& bosBeforeVoice,
                            const ml::MLModel& model, const PocketTtsLayerKeys& layerKeys,
                            PocketTtsFastPrefill fastPrefill) {
    KVCacheState state = conditionOnVoice(voiceData, bosBeforeVoice, model, layerKeys, fastPrefill);
    // Text comes after the voice because its rows continue from the position the voice left in the
    // counters.
    conditionOnRows(textEmbeddings, state, model, layerKeys, fastPrefill);

    logger().info("KV cache prefilled to position " + std::to_string(firstLayerPosition(state)));
    return state;
}

KVCacheState prefillKVCacheInto(KVCacheState& chunkArrays, const PocketTtsVoiceData& voiceData,
                                const std::vector<std::vector<float>>& textEmbeddings,
                                const std::optional<std::vector<float>>& bosBeforeVoice,
                                const ml::MLModel& model, const PocketTtsLayerKeys& layerKeys,
                                PocketTtsFastPrefill fastPrefill) {
    const auto layers = static_cast<std::int64_t>(layerKeys.cacheKeys.size());
    const bool splitKV = layerKeys.vCacheKeys.has_value();
    // The refill must precede the copy of the record below: where an array does not fit, refilling
    // puts a fresh one into `chunkArrays`, and a copy taken earlier would still point to the old
    // one.
    if (voiceData.cacheSnapshot) {
        refillKVCacheStateFromSnapshot(*voiceData.cacheSnapshot, layers, splitKV, chunkArrays);
    } else {
        refillEmptyKVCacheState(layers, splitKV, chunkArrays);
    }
    // The models' outputs replace the arrays of this copy of the record, never chunkArrays'.
    KVCacheState state = chunkArrays;
    conditionOnPrompt(voiceData, bosBeforeVoice, state, model, layerKeys, fastPrefill);
    conditionOnRows(textEmbeddings, state, model, layerKeys, fastPrefill);

    logger().info("KV cache prefilled to position " + std::to_string(firstLayerPosition(state)));
    // With a snapshot or promptless voice and no text rows, no model has run, and this state still
    // shares its arrays with `chunkArrays`. It must then be released before the next refill writes
    // into them.
    return state;
}

}  // namespace sonavex::PocketTtsSynthesizer

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"

// Moving a voice and a text into the flow-LM key-value cache: the cache inputs every model
// takes, the adoption of the outputs it returns, and the conditioning prefill, token by token
// through the conditioner step model or in batches through the batched prefill model.
namespace sonavex::PocketTtsSynthesizer {

// A [1, 1, dim] float32 array of the `dim` floats that start at float `offset` of `values`.
// Throws processingFailed when they do not all lie inside `values`.
std::shared_ptr<platform::ml::MLMultiArray> createConditioningToken(std::span<const float> values,
                                                                    std::int64_t offset,
                                                                    std::int64_t dim);

// Adds "cache{i}" (unified) or "k_cache{i}" and "v_cache{i}" (split), and "position{i}", for
// layers 0 ..< `layers`.
void addCacheInputs(platform::ml::MLFeatureDictionary& inputs, const KVCacheState& state,
                    std::int64_t layers);

// Adopts, without copying, the cache and position outputs the keys name into `state`. A
// value-cache output is required when the keys name one and dropped when the state has no
// value caches. Throws processingFailed naming `modelLabel` and the missing output.
void extractCacheOutputs(const platform::ml::MLFeatureProvider& outputs, KVCacheState& state,
                         const PocketTtsLayerKeys& layerKeys, const std::string& modelLabel);

// Feeds `tokenCount` rows of 1024 floats through the batched prefill model, at most 256 per
// call, after checking that the whole batch fits the cache. Nothing happens below one token.
void runCondPrefill(std::span<const float> flatConditioning, std::int64_t tokenCount,
                    KVCacheState& state, const platform::ml::MLModel& model,
                    const PocketTtsLayerKeys& layerKeys);

// The batched prefill model and its keys; the fast path runs only when both are there and
// wanted.
struct PocketTtsFastPrefill {
    const platform::ml::MLModel* model = nullptr;
    const PocketTtsLayerKeys* layerKeys = nullptr;
    bool enabled = false;
};

// The batched prefill model and its keys as a synthesis keeps them for its whole life: either
// may be missing, and the fast path runs only with both.
struct PocketTtsBatchedPrefill {
    std::shared_ptr<platform::ml::MLModel> model;
    std::optional<PocketTtsLayerKeys> layerKeys;

    PocketTtsFastPrefill fastPrefill() const {
        return {model.get(), layerKeys ? &*layerKeys : nullptr, model && layerKeys};
    }
};

// The BOS-before-voice row followed by the first promptLength prompt frames of the voice, laid
// end to end. Throws processingFailed with `missingBosMessage` without a BOS-before-voice row,
// "bos_before_voice has {n} floats, expected 1024" for one of another width and "voice
// promptLength {n} exceeds the {m} frames of its audio prompt".
std::vector<float> voiceConditioningRows(const PocketTtsVoiceData& voiceData,
                                         const std::optional<std::vector<float>>& bosBeforeVoice,
                                         std::string_view missingBosMessage);

// A fresh state conditioned on the voice alone: its snapshot, or the BOS-before-voice row then
// its prompt frames (none when it has none). Every failure that the voice alone decides (no
// BOS-before-voice row or one not 1024 wide, a prompt length past the prompt) comes before the
// first model call.
KVCacheState conditionOnVoice(const PocketTtsVoiceData& voiceData,
                              const std::optional<std::vector<float>>& bosBeforeVoice,
                              const platform::ml::MLModel& model,
                              const PocketTtsLayerKeys& layerKeys,
                              PocketTtsFastPrefill fastPrefill);

// Conditions `state` further on the rows (each cut or zero-padded to 1024 floats): one batched
// call per 256 rows when the fast prefill is enabled and complete, else one conditioner step per
// row. No model call without rows.
void conditionOnRows(const std::vector<std::vector<float>>& rows, KVCacheState& state,
                     const platform::ml::MLModel& model, const PocketTtsLayerKeys& layerKeys,
                     PocketTtsFastPrefill fastPrefill);

// A fresh state conditioned on the voice (its snapshot, or the BOS-before-voice row then its
// prompt frames) and then on the text embedding rows. Every failure that the inputs alone
// decide comes before the first model call.
KVCacheState prefillKVCache(const PocketTtsVoiceData& voiceData,
                            const std::vector<std::vector<float>>& textEmbeddings,
                            const std::optional<std::vector<float>>& bosBeforeVoice,
                            const platform::ml::MLModel& model, const PocketTtsLayerKeys& layerKeys,
                            PocketTtsFastPrefill fastPrefill);

// The same state with its caches written into `chunkArrays` (refillKVCacheStateFromSnapshot,
// refillEmptyKVCacheState), which keeps them from one chunk to the next: whatever they held, the
// chunk starts from the voice alone, and no chunk touches fresh memory for caches of megabytes.
// The models' outputs replace the arrays of the state returned, not chunkArrays'; the arrays may
// be written again once that state is gone. Logs and fails as prefillKVCache does.
KVCacheState prefillKVCacheInto(KVCacheState& chunkArrays, const PocketTtsVoiceData& voiceData,
                                const std::vector<std::vector<float>>& textEmbeddings,
                                const std::optional<std::vector<float>>& bosBeforeVoice,
                                const platform::ml::MLModel& model,
                                const PocketTtsLayerKeys& layerKeys,
                                PocketTtsFastPrefill fastPrefill);

}  // namespace sonavex::PocketTtsSynthesizer

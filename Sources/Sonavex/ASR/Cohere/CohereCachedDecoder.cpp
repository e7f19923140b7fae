/*
 * Runs the decoder one token at a time, carrying its attention state from step to step outside the
 * model. Each step passes the current token, its position, the encoder output, two masks and the
 * layer caches, then turns the returned logits into a choice by way of the logit rules. The
 * updated caches replace the old ones before the next step, so steps must run in order and each
 * depends on the one before. During the prompt the next token comes from the prompt, afterwards
 * from the choice.
 */
#include "Sonavex/ASR/Cohere/CohereCachedDecoder.h"

#include <algorithm>
#include <array>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/ASR/Cohere/CohereAsrError.h"
#include "Sonavex/ASR/Cohere/CohereLogitRules.h"
#include "Sonavex/ASR/Cohere/CohereMasks.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using Config = CohereAsrConfig;

constexpr int layers = Config::numDecoderLayers;
// The last prompt step: its choice is the first one kept.
constexpr std::int64_t lastPromptStep = 9;

// Serves both as the shape of the starting caches and as the one each updated cache is checked
// against.
const MLShape& cacheShape() {
    static const MLShape shape{1, Config::numDecoderHeads, Config::maxSeqLen, Config::headDim};
    return shape;
}

// The names of a layer's cache input and of its updated cache output.
struct CacheNames {
    std::string input;
    std::string output;
};

// Per kind ('k', 'v') and layer, made once: every step passes and reads them all.
const std::array<std::array<CacheNames, layers>, 2>& cacheNames() {
    // A function-local static is initialised once, even with concurrent first calls, and is only
    // read afterwards, so the references cacheName() hands out stay valid.
    static const auto names = [] {
        std::array<std::array<CacheNames, layers>, 2> made;
        for (int layer = 0; layer < layers; ++layer) {
            for (const char kind : {'k', 'v'}) {
                // Kind 'k' and layer 3 give "k_cache_3" as input and "k_cache_3_out" as output,
                // stored at [0][3].
                const std::string input = std::string(1, kind) + "_cache_" + std::to_string(layer);
                made[kind == 'k' ? 0 : 1][static_cast<std::size_t>(layer)] = {input,
                                                                              input + "_out"};
            }
        }
        return made;
    }();
    return names;
}

const CacheNames& cacheName(char kind, int layer) {
    return cacheNames()[kind == 'k' ? 0 : 1][static_cast<std::size_t>(layer)];
}

// The updated cache of the layer, which must be the cache it replaces in shape and type.
std::shared_ptr<MLMultiArray> updatedCache(const platform::ml::MLFeatureProvider& outputs,
                                           char kind, int layer, MLMultiArrayDataType type) {
    const std::string& name = cacheName(kind, layer).output;
    auto cache = multiArrayOutput(outputs, name);
    if (!cache) {
        throw CohereAsrError::decodingFailed("Missing updated cache for layer " +
                                             std::to_string(layer));
    }
    // The array goes straight back in as the next step's input, so a mismatch is reported here
    // with both types and shapes instead of surfacing in a later prediction.
    if (cache->shape() != cacheShape() || cache->dataType() != type) {
        throw CohereAsrError::decodingFailed(
            "Updated cache '" + name + "' is " +
            std::string(platform::ml::toString(cache->dataType())) + " " +
            platform::ml::formatShape(cache->shape()) + ", not " +
            std::string(platform::ml::toString(type)) + " " +
            platform::ml::formatShape(cacheShape()));
    }
    return cache;
}

}  // namespace

// Layer 0's key cache speaks for all the layers, keys and values alike. The constraint is tested
// before it is read, since the input may be absent, of another kind or declared without one.
MLMultiArrayDataType cohereCacheType(const platform::ml::MLModel& decoder) {
    const auto& inputs = decoder.description().inputDescriptionsByName;
    const auto found = inputs.find("k_cache_0");
    if (found != inputs.end() && found->second.type == platform::ml::MLFeatureType::multiArray &&
        found->second.multiArrayConstraint) {
        return found->second.multiArrayConstraint->dataType;
    }
    return MLMultiArrayDataType::float16;
}

std::vector<int> decodeCacheExternal(const std::shared_ptr<MLMultiArray>& encoderHidden,
                                     std::int64_t encoderValidFrames,
                                     CohereAsrConfig::Language language,
                                     const CohereDecodeSettings& settings,
                                     const platform::ml::MLModel& decoder, bool useStaticSelfMask,
                                     platform::concurrency::ActorExecutor& actor) {
    // The sum is made in 64 bits so a huge maxNewTokens cannot overflow, and the cap keeps every
    // position inside the caches. With maxNewTokens 20 the limit is 30: steps 0 to 8 only feed the
    // prompt, and steps 9 to 29 can each keep a choice. With 200 the limit is 108.
    const std::int64_t limit =
        std::min<std::int64_t>(std::int64_t{10} + settings.maxNewTokens, Config::maxSeqLen);
    std::vector<int> generated;
    // Reached when maxNewTokens is -10 or lower; the result is empty and no prediction runs.
    if (limit < 1) {
        return generated;
    }
    const auto type = cohereCacheType(decoder);
    std::array<std::shared_ptr<MLMultiArray>, layers> keys;
    std::array<std::shared_ptr<MLMultiArray>, layers> values;
    // The first prediction already takes all 16 caches as inputs, so they must exist before step
    // 0, in the same type that updatedCache() later insists on.
    for (int layer = 0; layer < layers; ++layer) {
        keys[static_cast<std::size_t>(layer)] = MLMultiArray::make(cacheShape(), type);
        values[static_cast<std::size_t>(layer)] = MLMultiArray::make(cacheShape(), type);
        CohereMasks::zeroFill(*keys[static_cast<std::size_t>(layer)]);
        CohereMasks::zeroFill(*values[static_cast<std::size_t>(layer)]);
    }
    // Dimension 1 of the encoder output is its frame count; an array with fewer than two
    // dimensions counts as 0 frames. This mask is the same for the whole call, unlike the
    // self-attention mask, which depends on the step.
    const auto crossMask = CohereMasks::buildCrossAttentionMask(
        encoderHidden->shape().size() > 1 ? encoderHidden->shape()[1] : 0, encoderValidFrames,
        type);
    const auto prompt = promptSequence(language);

    int token = prompt.front();
    std::vector<int> history;
    for (std::int64_t step = 0; step < limit; ++step) {
        MLFeatureDictionary inputs{
            {"input_id", MLFeatureValue::fromMultiArray(int32Input({1, 1}, token))},
            {"position_id", MLFeatureValue::fromMultiArray(int32Input({1, 1}, step))},
            {"encoder_hidden_states", MLFeatureValue::fromMultiArray(encoderHidden)},
            {"cross_attention_mask", MLFeatureValue::fromMultiArray(crossMask)},
            {"attention_mask", MLFeatureValue::fromMultiArray(CohereMasks::buildSelfAttentionMask(
                                   step, useStaticSelfMask, type))}};
        for (int layer = 0; layer < layers; ++layer) {
            inputs.emplace(cacheName('k', layer).input,
                           MLFeatureValue::fromMultiArray(keys[static_cast<std::size_t>(layer)]));
            inputs.emplace(cacheName('v', layer).input,
                           MLFeatureValue::fromMultiArray(values[static_cast<std::size_t>(layer)]));
        }
        const platform::ml::MLDictionaryFeatureProvider provider(std::move(inputs));
        // The inputs are complete before the actor is released, and the prediction uses only the
        // local provider and the decoder.
        const auto outputs = actor.suspendIsolation([&] { return decoder.prediction(provider); });

        const auto logits = multiArrayOutput(*outputs, "logits");
        if (!logits) {
            throw CohereAsrError::decodingFailed("Decoder output missing 'logits'");
        }
        // Without a score there is nothing for greedyChoice to pick from.
        if (logits->count() == 0) {
            throw CohereAsrError::decodingFailed("Decoder output 'logits' holds no score");
        }
        auto scores = CohereMasks::copyLogitsFloat32(*logits);
        // The rules see every id fed so far, this step's included.
        history.push_back(token);
        // The history holds the prompt ids as well, so the rules weigh them like generated ones.
        // The scores are taken afresh from each step's logits, so a change made here does not
        // carry over to the next step.
        CohereLogitRules::applyRepetitionPenalty(scores, history, settings.repetitionPenalty);
        CohereLogitRules::applyNoRepeatNgram(scores, history, settings.noRepeatNgram);
        const int choice = CohereLogitRules::greedyChoice(scores);

        // The logits of steps 0 to 8 follow an incomplete prompt, so their choices are dropped,
        // even an end token. Step 9 feeds the last prompt id, and its choice is the first real
        // one.
        const bool prompting = step < lastPromptStep;
        // Leaving before the caches are read keeps the end token out of the result and asks no
        // updated caches of the final step.
        if (!prompting && choice == Config::SpecialTokens::eosToken) {
            break;
        }
        // All layers move forward together, in prompt steps too, since the next prediction needs
        // the keys and values of every token fed so far.
        for (int layer = 0; layer < layers; ++layer) {
            keys[static_cast<std::size_t>(layer)] = updatedCache(*outputs, 'k', layer, type);
            values[static_cast<std::size_t>(layer)] = updatedCache(*outputs, 'v', layer, type);
        }
        if (prompting) {
            // The last prompting step is 8, so the index reaches at most 9, the prompt's final id.
            token = prompt[static_cast<std::size_t>(step + 1)];
        } else {
            generated.push_back(choice);
            token = choice;
        }
    }
    return generated;
}

}  // namespace sonavex

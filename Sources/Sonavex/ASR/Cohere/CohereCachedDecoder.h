#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Cohere/CohereAsrConfig.h"

namespace sonavex {

// The caller's decoding settings.
struct CohereDecodeSettings {
    int maxNewTokens = 0;
    // 1 turns the repetition penalty off.
    float repetitionPenalty = 1.0f;
    // Below 1 turns the no-repeat rule off.
    int noRepeatNgram = 0;
};

// Greedy decoding with the Cohere decoder, one token per prediction, its attention keys and
// values kept by the caller: 8 key and 8 value caches of [1, 8, 108, 128] (in the element type
// the decoder declares for "k_cache_0", else float16) start at zero and are replaced after each
// step by the decoder's "_out" caches, never copied. The ten prompt tokens are fed first (their
// choices discarded, that of the last one kept), then each choice until token 3 or the step
// limit min(10 + maxNewTokens, 108), prompt steps counted. Before each choice the repetition
// penalty and then the no-repeat n-gram rule see the ids fed so far, this step's included.
//
// Each prediction runs with `actor` released, so other calls on the actor may run meanwhile;
// the caches belong to this call alone. Failures are CohereAsrError::decodingFailed naming the
// output, or the platform's errors.
std::vector<int> decodeCacheExternal(
    const std::shared_ptr<platform::ml::MLMultiArray>& encoderHidden,
    std::int64_t encoderValidFrames, CohereAsrConfig::Language language,
    const CohereDecodeSettings& settings, const platform::ml::MLModel& decoder,
    bool useStaticSelfMask, platform::concurrency::ActorExecutor& actor);

// The element type of the decoder's caches and masks.
platform::ml::MLMultiArrayDataType cohereCacheType(const platform::ml::MLModel& decoder);

}  // namespace sonavex

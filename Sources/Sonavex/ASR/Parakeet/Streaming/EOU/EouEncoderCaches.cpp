/*
 * Creates, feeds and renews the tensors that let the streaming encoder continue from one window to
 * the next. A stream starts from zeros whose sizes follow the chunk size. Before a prediction the
 * tensors join the audio inputs, and afterwards the replacements in the output are taken over for
 * the next window.
 */
#include "Sonavex/ASR/Parakeet/Streaming/EOU/EouEncoderCaches.h"

#include "Sonavex/ASR/Parakeet/Streaming/EncoderCacheManager.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

using platform::ml::MLFeatureValue;

EouEncoderCaches EouEncoderCaches::initial(StreamingChunkSize size) {
    auto preCache = EncoderCacheManager::createZeroArray(
        {1, 128, preCacheSize(size)}, platform::ml::MLMultiArrayDataType::float32);
    auto caches = EncoderCacheManager::createInitialCaches(
        {.channelShape = {17, 1, 70, 512}, .timeShape = {17, 1, 512, 8}, .lenShape = {1}});
    return {std::move(preCache), std::move(caches.channel), std::move(caches.time),
            std::move(caches.length)};
}

void EouEncoderCaches::addInputs(platform::ml::MLFeatureDictionary& inputs) const {
    // An entry already under one of these names is replaced, and the other inputs in the
    // dictionary stay.
    inputs.insert_or_assign("pre_cache", MLFeatureValue::fromMultiArray(preCache));
    inputs.insert_or_assign("cache_last_channel", MLFeatureValue::fromMultiArray(channel));
    inputs.insert_or_assign("cache_last_time", MLFeatureValue::fromMultiArray(time));
    inputs.insert_or_assign("cache_last_channel_len",
                            MLFeatureValue::fromMultiArray(channelLength));
}

void EouEncoderCaches::takeUpdates(const platform::ml::MLFeatureProvider& output) {
    if (auto updated = multiArrayOutput(output, "new_pre_cache")) {
        preCache = std::move(updated);
    }
    const auto updates = EncoderCacheManager::extractCachesFromOutput(
        output, "new_cache_last_channel", "new_cache_last_time", "new_cache_last_channel_len");
    // Each cache is tested by itself, so an output with only some of them leaves a mix of new and
    // old.
    if (updates.channel) {
        channel = updates.channel;
    }
    if (updates.time) {
        time = updates.time;
    }
    if (updates.length) {
        channelLength = updates.length;
    }
}

}  // namespace sonavex

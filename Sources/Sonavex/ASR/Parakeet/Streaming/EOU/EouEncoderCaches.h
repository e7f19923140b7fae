#pragma once

#include <memory>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingChunkSize.h"

namespace sonavex {

// The end-of-utterance streaming encoder's four caches, carried from window to window:
//   "pre_cache"              [1, 128, preCacheSize] float32, replaced by "new_pre_cache";
//   "cache_last_channel"     [17, 1, 70, 512] float32, by "new_cache_last_channel";
//   "cache_last_time"        [17, 1, 512, 8] float32, by "new_cache_last_time";
//   "cache_last_channel_len" [1] int32, by "new_cache_last_channel_len".
struct EouEncoderCaches {
    std::shared_ptr<platform::ml::MLMultiArray> preCache;
    std::shared_ptr<platform::ml::MLMultiArray> channel;
    std::shared_ptr<platform::ml::MLMultiArray> time;
    std::shared_ptr<platform::ml::MLMultiArray> channelLength;

    // Zero-filled caches for the start of a stream; the platform's refusal of an array is
    // thrown.
    static EouEncoderCaches initial(StreamingChunkSize size);

    // The four caches under their input names, by reference.
    void addInputs(platform::ml::MLFeatureDictionary& inputs) const;

    // Each updated cache the encoder returned as a multi-array replaces its cache; a missing
    // one leaves the cache as it was.
    void takeUpdates(const platform::ml::MLFeatureProvider& output);
};

}  // namespace sonavex

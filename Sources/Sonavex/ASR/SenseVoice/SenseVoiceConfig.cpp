/*
 * Maps a frame count to an encoder length: 300 frames give 512.
 */
#include "Sonavex/ASR/SenseVoice/SenseVoiceConfig.h"

#include "Sonavex/ASR/Shared/InputBuckets.h"

namespace sonavex {

std::int64_t SenseVoiceConfig::pickBucket(std::int64_t frames) {
    return firstBucketHolding(buckets, frames);
}

}  // namespace sonavex

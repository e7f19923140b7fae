/*
 * Picks the encoder's input length for a frame count through a shared bucket lookup.
 */
#include "Sonavex/ASR/Paraformer/ParaformerConfig.h"

#include "Sonavex/ASR/Shared/InputBuckets.h"

namespace sonavex {

std::int64_t ParaformerConfig::pickEncoderBucket(std::int64_t frames) {
    return firstBucketHolding(encoderBuckets, frames);
}

}  // namespace sonavex

/*
 * Searches in the given order; the fallback can be shorter than the input, as {100, 500} gives 500
 * for 700 frames.
 */
#include "Sonavex/ASR/Shared/InputBuckets.h"

#include <algorithm>

namespace sonavex {

std::int64_t firstBucketHolding(std::span<const std::int64_t> buckets, std::int64_t frames) {
    const auto found =
        std::ranges::find_if(buckets, [frames](std::int64_t bucket) { return bucket >= frames; });
    return found == buckets.end() ? buckets.back() : *found;
}

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <span>

namespace sonavex {

// The input length a model with a few fixed input lengths takes for `frames` frames: the first
// bucket, in the order given, that holds them, or the last bucket when none does. The buckets
// must not be empty.
std::int64_t firstBucketHolding(std::span<const std::int64_t> buckets, std::int64_t frames);

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sonavex::CorvinaFrameExpansion {

// The acoustic frames of each token: its duration divided by the speed in single precision,
// rounded to the nearest integer with ties to even, and at least 1. Throws CorvinaError
// predictionFailed naming "duration" when a quotient is not finite or beyond a 64-bit
// integer, or when the counts add up beyond one; the caller checks the total against its limit.
std::vector<std::int64_t> frameCounts(std::span<const float> durations, float speed);

// Token features (channel-major, `channels` rows of counts.size() values) stretched to frames:
// in every row, token j's value is written counts[j] times in a row, so each row holds the sum
// of the counts.
std::vector<float> expand(std::span<const float> features, std::int64_t channels,
                          std::span<const std::int64_t> counts);

}  // namespace sonavex::CorvinaFrameExpansion

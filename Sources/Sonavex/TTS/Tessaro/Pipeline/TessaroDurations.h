#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sonavex::TessaroDurations {

// The acoustic frames of each token from its log duration: ceil(scale · exp(logw[i])) in single
// precision, scale = 1 / speed computed once, a negative count raised to 0. So a negative speed
// gives no frames at all, and only a duration that underflows gives a token none.
//
// Throws TessaroError predictionFailed naming "logw" when a scaled duration is not finite (a
// speed of 0 or NaN gives such durations; negative infinity is raised to 0 like any negative
// count) or beyond a 64-bit integer, or when the counts add up beyond one; the caller checks the
// total against the buckets.
std::vector<std::int64_t> frameCounts(std::span<const float> logw, float speed);

}  // namespace sonavex::TessaroDurations

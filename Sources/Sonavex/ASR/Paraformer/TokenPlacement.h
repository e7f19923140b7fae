#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Placing the Paraformer tokens in time: each token starts at its fire time and lasts until
// the next one fires; its interval is snapped to a run of loud 10 ms envelope frames near the
// fire time when one lies in its search window, and is otherwise laid right after the previous
// token.
namespace sonavex::TokenPlacement {

// Seconds per envelope frame.
inline constexpr double frameSeconds = 0.01;
// The fewest loud frames in a row that a token snaps to.
inline constexpr std::size_t shortestLoudRun = 3;

struct TokenSpan {
    double start = 0;
    double end = 0;

    bool operator==(const TokenSpan&) const = default;
};

// How long the last of `tokens` timed tokens may last: twice the lower middle gap between the
// fire times of the tokens (as 32-bit floats), or 0.6 s (the 32-bit float) for fewer than two.
double lastTokenCap(std::span<const double> fireTimes, std::size_t tokens);

// The spans of the first `tokens` tokens (fewer fire times than tokens + 1 are not allowed,
// except that the last token needs no successor). `envelope` is the smoothed loudness per
// frame, `threshold` what counts as loud (above it) and `audioSeconds` the audio's length.
std::vector<TokenSpan> placeTokens(std::span<const double> fireTimes, std::size_t tokens,
                                   std::span<const float> envelope, float threshold,
                                   double audioSeconds);

}  // namespace sonavex::TokenPlacement

/*
 * Gives each token a time span in one pass from left to right. The fire times set a token's
 * expected duration and where its search window ends, while the end of the previous span sets
 * where that window begins. The loud run nearest the fire time becomes the span; without one the
 * token follows the previous span directly. Since each span depends on the one before it, tokens
 * must be handled in order.
 */
#include "Sonavex/ASR/Paraformer/TokenPlacement.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "Sonavex/ASR/Paraformer/LoudnessEnvelope.h"

namespace sonavex::TokenPlacement {

namespace {

constexpr double minimumLastDuration = 0.4;
constexpr double shortestFallback = 0.1;
constexpr float capWithoutGaps = 0.6f;

// The frame holding the time, truncated toward zero.
std::int64_t frameAt(double seconds) {
    return static_cast<std::int64_t>(seconds / frameSeconds);
}

// The loud run in frames lo … hi whose middle lies nearest the target frame; the earliest on a
// tie. Only runs of at least shortestLoudRun frames count.
std::optional<TokenSpan> nearestLoudRun(std::span<const float> envelope, float threshold,
                                        std::int64_t lo, std::int64_t hi, std::int64_t target) {
    std::optional<TokenSpan> best;
    std::int64_t bestDistance = 0;
    std::int64_t j = lo;
    while (j <= hi) {
        // The negated comparison makes a NaN frame count as quiet.
        if (!(envelope[static_cast<std::size_t>(j)] > threshold)) {
            ++j;
            continue;
        }
        const std::int64_t first = j;
        while (j + 1 <= hi && envelope[static_cast<std::size_t>(j + 1)] > threshold) {
            ++j;
        }
        const std::int64_t last = j;
        ++j;
        if (static_cast<std::size_t>(last - first + 1) < shortestLoudRun) {
            continue;
        }
        // Twice the distance from the run's middle to the target, which keeps half frames in
        // integers: frames 10 to 13 against target 12 give |23 - 24| = 1.
        const std::int64_t distance = std::abs(first + last - 2 * target);
        if (!best || distance < bestDistance) {
            best = TokenSpan{static_cast<double>(first) * frameSeconds,
                             static_cast<double>(last) * frameSeconds};
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

// Needs at least `tokens` fire times. With four tokens at 0, 0.2, 0.5 and 0.6 s the gaps are 0.2,
// 0.3 and 0.1, so the cap is 2 * 0.2 = 0.4 s.
double lastTokenCap(std::span<const double> fireTimes, std::size_t tokens) {
    if (tokens < 2) {
        return capWithoutGaps;
    }
    std::vector<float> gaps;
    for (std::size_t k = 0; k + 1 < tokens; ++k) {
        gaps.push_back(static_cast<float>(fireTimes[k + 1] - fireTimes[k]));
    }
    return 2.0f * LoudnessEnvelope::percentile(gaps, 0.5f);
}

std::vector<TokenSpan> placeTokens(std::span<const double> fireTimes, std::size_t tokens,
                                   std::span<const float> envelope, float threshold,
                                   double audioSeconds) {
    if (tokens > fireTimes.size()) {
        throw std::invalid_argument(std::to_string(fireTimes.size()) + " fire times cannot time " +
                                    std::to_string(tokens) + " tokens");
    }
    const double cap = lastTokenCap(fireTimes, tokens);
    const auto frames = static_cast<std::int64_t>(envelope.size());
    std::vector<TokenSpan> spans;
    double previousEnd = 0;
    for (std::size_t k = 0; k < tokens; ++k) {
        const double start = fireTimes[k];
        const double duration =
            k + 1 < tokens ? fireTimes[k + 1] - start
                           : std::min(audioSeconds - start,
                                      cap > minimumLastDuration ? cap : minimumLastDuration);
        // A token at 1.0 s with a duration of 0.2 s is searched for up to 1.0 + 0.3 + 0.15 = 1.45
        // s.
        const double windowEnd = std::min(start + 1.5 * duration + 0.15, audioSeconds);

        std::optional<TokenSpan> snapped;
        if (!envelope.empty() && previousEnd < windowEnd) {
            const std::int64_t lo = std::max<std::int64_t>(0, frameAt(previousEnd));
            const std::int64_t hi = std::min(std::max(lo, frameAt(windowEnd)), frames - 1);
            // The previous span may end beyond the envelope. Past this check lo <= hi < frames
            // holds, so nearestLoudRun reads only existing frames.
            if (lo < frames) {
                snapped = nearestLoudRun(envelope, threshold, lo, hi, frameAt(start));
            }
        }
        const TokenSpan span = snapped.value_or(TokenSpan{
            previousEnd,
            std::min(previousEnd + (duration > shortestFallback ? duration : shortestFallback),
                     audioSeconds)});
        spans.push_back(span);
        // The next search starts at this end. After a snap to a whole run, what is left of the run
        // there is shorter than shortestLoudRun, so the next token cannot snap to it again.
        previousEnd = span.end;
    }
    return spans;
}

}  // namespace sonavex::TokenPlacement

/*
 * Turns the configured chunk length and overlap, given in seconds, into sample counts, and reports
 * progress through a recording. The limits are checked on doubles and converted to integers only
 * once all of them hold, so a loop that advances by the returned step moves forward.
 */
#include "Sonavex/Diarizer/Core/ChunkPlan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Shared/DiarizerError.h"

namespace sonavex {

namespace {

using platform::text::shortestDecimal;

}  // namespace

ChunkPlan ChunkPlan::of(const DiarizerConfig& config, std::int64_t sampleRate,
                        std::int64_t windowSamples) {
    if (sampleRate <= 0) {
        throw DiarizerError::processingFailed("Sample rate " + std::to_string(sampleRate) +
                                              " is not positive");
    }
    // Must precede the comparisons below: NaN makes each of them false and would reach the integer
    // casts, where converting it is undefined.
    if (!std::isfinite(config.chunkDuration) || !std::isfinite(config.chunkOverlap)) {
        throw DiarizerError::processingFailed(
            "Chunk duration " + shortestDecimal(config.chunkDuration) + " and overlap " +
            shortestDecimal(config.chunkOverlap) + " must be finite");
    }
    // In double precision, so that any finite float times any rate stays exact enough to compare
    // before it becomes a count.
    const double chunk =
        std::round(static_cast<double>(config.chunkDuration)) * static_cast<double>(sampleRate);
    const double overlap =
        std::round(static_cast<double>(config.chunkOverlap)) * static_cast<double>(sampleRate);
    // With a 160000-sample window at 16000 Hz, 10.4 s rounds to 10 and just fits; 10.5 s rounds to
    // 11, or 176000 samples, and is refused.
    if (chunk > static_cast<double>(windowSamples)) {
        throw DiarizerError::processingFailed("Chunks of " + shortestDecimal(config.chunkDuration) +
                                              " s at " + std::to_string(sampleRate) +
                                              " Hz are longer than the segmentation window of " +
                                              std::to_string(windowSamples) + " samples");
    }
    if (overlap < 0) {
        throw DiarizerError::processingFailed(
            "Chunk overlap " + shortestDecimal(config.chunkOverlap) + " s is negative");
    }
    // Compared after rounding, so 10 s chunks with a 9.5 s overlap fail (10 − 10).
    if (chunk - overlap <= 0) {
        throw DiarizerError::processingFailed(
            "Chunks of " + shortestDecimal(config.chunkDuration) + " s with an overlap of " +
            shortestDecimal(config.chunkOverlap) + " s never move forward");
    }
    ChunkPlan plan;
    plan.chunkSize = static_cast<std::int64_t>(chunk);
    plan.overlap = static_cast<std::int64_t>(overlap);
    plan.step = plan.chunkSize - plan.overlap;
    return plan;
}

double ChunkPlan::progressAfter(std::int64_t start, std::int64_t total) const {
    // `total` must be positive to avoid dividing by zero. The cap serves the last chunk: 320000 +
    // 160000 of 400000 gives 1.0, not 1.2.
    return static_cast<double>(std::min(start + step, total)) / static_cast<double>(total);
}

}  // namespace sonavex

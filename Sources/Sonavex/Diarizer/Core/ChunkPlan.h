#pragma once

#include <cstdint>

#include "Sonavex/Diarizer/Core/DiarizerConfig.h"

namespace sonavex {

// How the streaming diarizer cuts a recording: chunks of the configured whole seconds, each
// starting `step` samples after the one before, the last one short.
struct ChunkPlan {
    std::int64_t chunkSize = 0;  // samples
    std::int64_t overlap = 0;    // samples
    std::int64_t step = 0;       // samples, chunkSize − overlap

    // The plan of the configuration at the rate: the chunk duration and the overlap rounded to
    // whole seconds (halves away from zero), times the rate. Throws
    // DiarizerError::processingFailed for a rate that is not positive, a duration or overlap that
    // is not finite, a negative overlap, a step that is not positive, and a chunk longer than
    // the segmentation window (its tail would never be segmented).
    static ChunkPlan of(const DiarizerConfig& config, std::int64_t sampleRate,
                        std::int64_t windowSamples);

    // The progress after the chunk that starts at `start` of `total` samples:
    // min(start + step, total) ÷ total.
    double progressAfter(std::int64_t start, std::int64_t total) const;
};

}  // namespace sonavex

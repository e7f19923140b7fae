#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/VAD/VadTypes.h"

namespace sonavex {

// A pause inside speech, remembered as a place to split speech that grows too long.
struct CandidateSilence {
    // The sample where the pause began.
    std::int64_t start = 0;
    std::int64_t duration = 0;
    // The lowest speech probability seen in the pause.
    float minProbability = 1.0f;

    bool operator==(const CandidateSilence&) const = default;
};

// Samples [start, end) of one stretch of speech.
struct SpeechSampleRange {
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const SpeechSampleRange&) const = default;
};

// The speech in a run of chunk probabilities (chunk i covers the 4096 samples from 4096 × i)
// over `audioLengthSamples` samples: speech starts at a chunk at or above `threshold` and ends
// after the configured silence below the silence threshold, shorter speech is dropped, longer
// speech is split at a remembered pause, and the ranges are padded (sharing the gap when two
// come close) and held within the audio. A probability that is not a number is neither speech
// nor silence. The configuration must be valid (VadSegmentationConfig::validate).
std::vector<SpeechSampleRange> detectSpeechSampleRanges(std::span<const float> probabilities,
                                                        std::int64_t audioLengthSamples,
                                                        float threshold,
                                                        const VadSegmentationConfig& config);

}  // namespace sonavex

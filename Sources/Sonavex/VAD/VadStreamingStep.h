#pragma once

#include <cstdint>

#include "Sonavex/VAD/VadTypes.h"

namespace sonavex {

// What a live stream's step is told besides the chunk's probability.
struct VadStreamSettings {
    // The manager's threshold: the speech threshold unless the configuration sets a silence
    // threshold.
    float managerThreshold = VadConfig{}.defaultThreshold;
    // Must be valid (VadSegmentationConfig::validate).
    VadSegmentationConfig config{};
    // Whether events carry their time in seconds, rounded to `timeResolution` decimal places.
    bool returnSeconds = false;
    int timeResolution = 0;
};

// The stream after a chunk of `chunkLength` samples with the given probability: speech starts
// (an event one padding before the chunk's first sample) at a chunk at or above the speech
// threshold, and ends (an event one padding after the silence began) once the minimum silence
// has passed since the end of the first chunk below the silence threshold. Chunks between the
// thresholds, and those that are not a number, change nothing. `modelState` is the state the
// model handed back for the next chunk.
VadStreamResult advanceStream(const VadStreamState& state, VadState modelState, float probability,
                              std::int64_t chunkLength, const VadStreamSettings& settings);

// The seconds of a stream position, rounded to the decimal places with halves away from zero;
// unrounded when the places are too many (or too few) to scale by.
double streamEventTime(std::int64_t sampleIndex, int timeResolution);

}  // namespace sonavex

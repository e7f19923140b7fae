#pragma once

#include <cstdint>
#include <vector>

namespace sonavex {

// Where a recognizer that reads at most one window of samples at a time cuts longer audio:
// windows of `windowSamples` started every `stepSamples` from sample 0, until one reaches the
// end of the audio, which the last window is cut short at. Neighbours share
// windowSamples - stepSamples samples, where their token streams are joined
// (TokenStreamMerge.h). Audio no longer than a window, empty audio included, is one window of
// the whole audio. Pure.
struct SampleWindow {
    std::int64_t start = 0;
    std::int64_t length = 0;

    bool operator==(const SampleWindow&) const = default;
};

// Throws std::invalid_argument for a step below 1 or a window shorter than the step, which would
// loop for ever or leave samples out.
std::vector<SampleWindow> longAudioWindows(std::int64_t sampleCount, std::int64_t windowSamples,
                                           std::int64_t stepSamples);

}  // namespace sonavex

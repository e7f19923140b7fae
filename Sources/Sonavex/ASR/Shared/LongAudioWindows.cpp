/*
 * Cuts a sample count into overlapping windows, stopping at the first that reaches the end.
 */
#include "Sonavex/ASR/Shared/LongAudioWindows.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sonavex {

std::vector<SampleWindow> longAudioWindows(std::int64_t sampleCount, std::int64_t windowSamples,
                                           std::int64_t stepSamples) {
    if (stepSamples < 1 || windowSamples < stepSamples) {
        throw std::invalid_argument("long audio cannot be cut into windows of " +
                                    std::to_string(windowSamples) + " samples started every " +
                                    std::to_string(stepSamples));
    }
    std::vector<SampleWindow> windows;
    // For 11 samples, window 4 and step 3, the windows are {0, 4}, {3, 4}, {6, 4} and {9, 2}. As
    // the step never exceeds the window, each later start lies before the end of the audio.
    for (std::int64_t start = 0;; start += stepSamples) {
        const std::int64_t end =
            std::min(start + windowSamples, std::max<std::int64_t>(sampleCount, 0));
        windows.push_back({start, end - start});
        if (end >= sampleCount) {
            return windows;
        }
    }
}

}  // namespace sonavex

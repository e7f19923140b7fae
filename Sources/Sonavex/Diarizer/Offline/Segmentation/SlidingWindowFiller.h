#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/Shared/AudioSampleSource.h"

namespace sonavex {

// One window buffer sliding over a recording. A window that starts one step after the
// previous is made by shifting the previous one and reading only the step's new samples; any
// other window (the first of a run included) is read whole. Either way the buffer then holds
// the recording's samples from the start on, zeros past its end. The source must outlive the
// filler; one run owns one filler.
class SlidingWindowFiller {
  public:
    SlidingWindowFiller(const AudioSampleSource& source, std::int64_t windowLength,
                        std::int64_t step);

    // Fills the buffer for the window at `start` (≥ 0) and returns it. The source's read
    // errors pass through; the buffer is then read whole at the next window.
    std::span<const float> fill(std::int64_t start);

  private:
    void readInto(std::int64_t destinationOffset, std::int64_t start, std::int64_t count);

    const AudioSampleSource& source_;
    std::int64_t windowLength_;
    std::int64_t step_;
    std::int64_t totalSamples_;
    std::vector<float> window_;
    std::int64_t previousStart_ = 0;
    bool holdsWindow_ = false;
};

}  // namespace sonavex

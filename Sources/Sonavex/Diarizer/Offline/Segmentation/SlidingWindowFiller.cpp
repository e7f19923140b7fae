/*
 * Serves successive windows of a recording from one reused buffer. fill chooses between shifting
 * and a full read, and readInto does the reading for both, padding with zeros.
 */
#include "Sonavex/Diarizer/Offline/Segmentation/SlidingWindowFiller.h"

#include <algorithm>

namespace sonavex {

SlidingWindowFiller::SlidingWindowFiller(const AudioSampleSource& source, std::int64_t windowLength,
                                         std::int64_t step)
    : source_(source),
      windowLength_(windowLength),
      step_(step),
      totalSamples_(source.sampleCount()),
      window_(static_cast<std::size_t>(windowLength), 0.0f) {}

std::span<const float> SlidingWindowFiller::fill(std::int64_t start) {
    const bool shifts = holdsWindow_ && step_ < windowLength_ && start == previousStart_ + step_;
    // Cleared before any read, so an exception from the source leaves the half-changed buffer
    // marked as unfit for shifting.
    holdsWindow_ = false;
    if (shifts) {
        const auto kept = windowLength_ - step_;
        std::copy(window_.begin() + step_, window_.end(), window_.begin());
        readInto(kept, start + kept, step_);
    } else {
        readInto(0, start, windowLength_);
    }
    previousStart_ = start;
    holdsWindow_ = true;
    // The span views window_, so the next fill overwrites what it shows.
    return window_;
}

// Copies what exists of samples [start, start + count) to the buffer at destinationOffset
// and zeroes the rest of those count places.
void SlidingWindowFiller::readInto(std::int64_t destinationOffset, std::int64_t start,
                                   std::int64_t count) {
    // A start past the end clamps to 0. With 100 samples, start 90 and count 20, 10 are copied and
    // 10 zeroed.
    const auto available = std::clamp(totalSamples_ - start, std::int64_t{0}, count);
    if (available > 0) {
        source_.copySamples(window_.data() + destinationOffset, start, available);
    }
    std::fill(window_.begin() + destinationOffset + available,
              window_.begin() + destinationOffset + count, 0.0f);
}

}  // namespace sonavex

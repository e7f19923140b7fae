#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sonavex {

// The energy of a recording frame by frame: the sum of the squared samples of each whole
// frame. Each frame's sum adds its samples one after another, in order, in 32-bit floats, so
// a frame's sum is the same to the bit however the samples arrive.

// The sums of `count` consecutive whole frames of `frameSamples` samples starting at
// `samples`, into `sums`. Several frames are summed side by side, each still in its own order,
// so that the processor does not wait on each addition in turn.
void sumsOfSquares(const float* samples, std::int64_t frameSamples, std::int64_t count,
                   float* sums);

// What a recording's maker measured of it: the frame size and each whole frame's sum.
struct FrameEnergy {
    std::int64_t frameSamples = 0;
    std::vector<float> sums;
};

// The frames' sums of a recording measured while its samples are produced, piece by piece.
class FrameEnergyMeter {
  public:
    explicit FrameEnergyMeter(std::int64_t frameSamples);

    // The next samples of the recording.
    void add(std::span<const float> samples);

    // The sums of the whole frames added, handed over; a partial frame at the end is not
    // counted. The meter starts again from nothing.
    FrameEnergy finish();

  private:
    void measurePending();

    std::int64_t frameSamples_;
    // Samples of frames not yet measured: whole frames are measured a few at a time.
    std::vector<float> pending_;
    std::vector<float> sums_;
};

}  // namespace sonavex

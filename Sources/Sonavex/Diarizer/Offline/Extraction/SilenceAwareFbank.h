#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// Keeps digital silence (the zero-filled tail of a recording's last window, say) out of the
// per-bin mean of filter-bank features. Frame n covers the 400 samples from sample 160 × n
// (25 ms every 10 ms at 16 kHz), cut at the end of the buffer. Pure; safe from any thread.
namespace SilenceAwareFbank {

// Per frame, whether none of its samples differs from 0.0 (−0.0 counts as zero, NaN does not);
// a frame starting at or past the end is silent.
std::vector<bool> silentFrames(std::span<const float> audio, std::int64_t frameCount);

// Re-centres float32 rank-4 features [batch, channel, bin, frame] (the first batch and
// channel, through the array's strides) on the frames of `audio` that are not silent: each
// bin's Float mean over those frames, summed in ascending frame order, is subtracted from
// every frame, silent ones included. Features of another type or rank, audio that is not
// float32, and windows with no silent frame or nothing but silence are left as they are.
void recenterOnSignal(platform::ml::MLMultiArray& features,
                      const platform::ml::MLMultiArray& audio);

}  // namespace SilenceAwareFbank

}  // namespace sonavex

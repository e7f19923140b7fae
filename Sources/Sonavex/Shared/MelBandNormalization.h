#pragma once

#include <cstdint>
#include <span>

namespace sonavex {

// The per-band normalisation of log-mel features that the encoders trained on standardised
// features read: every band, over its first `validFrames` frames, becomes
// (x - mean) / (deviation + epsilon), the deviation the unbiased one (squares over
// validFrames - 1; 0 below two frames, and 0 when it is not finite); the frames after the valid
// ones are 0. Means and deviations are summed in double precision.
//
// `frames` is frame-major, one value per band a frame (frame t, band m at t × bands + m), of
// which the first `validFrames` frames are read; `bands` holds one span per band, which receives
// that band's frames in order, as many as it is long. Throws std::invalid_argument when
// `frames` or a band is shorter than the valid frames.
void normalizeMelBands(std::span<const float> frames, std::int64_t validFrames, double epsilon,
                       std::span<const std::span<float>> bands);

}  // namespace sonavex

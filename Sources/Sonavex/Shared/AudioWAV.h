#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sonavex {

// Encodes float samples as a complete WAV file: a 44-byte header and 16-bit mono PCM.
class AudioWAV {
  public:
    AudioWAV() = delete;

    // Samples nominally in [-1, 1] become 16-bit values scaled by 32,767 and clipped to
    // ±32,767; with normalize on, a non-silent input is first scaled to a peak of 1. The
    // rate is written truncated to whole samples per second and must lie in [0, 2^31);
    // at most 2,147,483,629 samples fit the header's size fields.
    static std::vector<std::uint8_t> data(std::span<const float> samples, double sampleRate,
                                          bool normalize);
};

}  // namespace sonavex

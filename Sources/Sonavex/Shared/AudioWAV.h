#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sonavex {

// Encodes float samples as a complete WAV file: a 44-byte header and 16-bit mono PCM.
class AudioWAV {
  public:
    AudioWAV() = delete;

    // The header's 32-bit size fields hold at most this many 16-bit samples.
    static constexpr std::uint64_t maximumSampleCount = 2'147'483'629;

    // The 44-byte RIFF/WAVE header of 16-bit mono PCM: the rate is written truncated to whole
    // samples per second and the byte rate is twice the rate, truncated. A rate outside
    // [0, 2^31) (or not a number) and more than maximumSampleCount samples do not fit its
    // fields and are refused with std::length_error rather than written wrong.
    static std::array<std::uint8_t, 44> header(std::uint64_t sampleCount, double sampleRate);

    // Samples nominally in [-1, 1] become 16-bit values scaled by 32,767 and clipped to
    // ±32,767; with normalize on, a non-silent input is first scaled to a peak of 1. The header
    // is header()'s, refusals included.
    static std::vector<std::uint8_t> data(std::span<const float> samples, double sampleRate,
                                          bool normalize);
};

}  // namespace sonavex

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace sonavex {

// Seeded standard normal values, the same on every machine. A SplitMix64 stream seeded with the
// seed (0 stands for 0x9E3779B97F4A7C15, so 0 is a fixed seed too); each output z gives
// u = ((z >> 40) + 1) / 2^24 in (0, 1], so the logarithm stays finite; two outputs u1, u2 give,
// in single precision, r·cos θ and then r·sin θ with r = sqrt(-2 ln u1) and θ = 6.283185·u2.
// The second value of a pair is held for the next draw.
//
// A value; one per synthesis call, so every call starts from its seed.
class SeededGaussianNoise {
  public:
    explicit SeededGaussianNoise(std::uint64_t seed);

    // The next value of the stream.
    float next();

    // The first `count` values of the seed's stream.
    static std::vector<float> values(std::uint64_t seed, std::size_t count);

  private:
    SplitMix64 generator_;
    float heldValue_ = 0.0f;
    bool holdsValue_ = false;
};

}  // namespace sonavex

#pragma once

#include <cstdint>

namespace sonavex {

// The seeded generator behind every random number of a synthesis request: the same seed gives
// the same draws, uniforms and normals on every machine. A value; copying it forks the stream.
class SplitMix64 {
  public:
    // The state starts as the seed itself (not scrambled).
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    // Advances the state by the golden-ratio increment and returns its SplitMix64 mix.
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // In [0, 1): the top 53 bits of one draw.
    double nextUniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // A standard normal value by Box–Muller from two uniforms: the first feeds the logarithm
    // (clamped to 1e-12 so it stays finite), the second the cosine; computed in double.
    float nextNormal();

    std::uint64_t state() const { return state_; }

  private:
    std::uint64_t state_;
};

}  // namespace sonavex

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavex {

// The seeded Gaussian noise of the style diffusion: a SplitMix64 state word whose next two
// outputs make one value by the cosine branch of the Box–Muller transform. A value; one is made
// per synthesis call, so every call starts from its seed.
struct StyleTTS2NoiseSource {
    // A seed of 0 starts from 0xDEADBEEFCAFEBABE instead.
    explicit StyleTTS2NoiseSource(std::uint64_t seed);

    // sqrt(-2 ln u1) x cos(2 pi u2) in double precision, returned as float, from the 53-bit
    // uniforms of the next two outputs; a zero uniform counts as the smallest positive normal
    // double, so the value stays finite.
    float nextGaussian();

    // `count` successive values, in order.
    std::vector<float> nextGaussianArray(std::size_t count);

    std::uint64_t state;
};

}  // namespace sonavex

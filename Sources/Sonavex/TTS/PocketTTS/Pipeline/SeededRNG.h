#pragma once

#include <array>
#include <cstdint>

namespace sonavex {

// The deterministic generator behind the Pocket synthesizer's noise: xoshiro256** seeded with
// the first four splitmix64 outputs of the seed, so a fixed seed reproduces every draw. A value
// type: copying it copies the generator; pass it by reference to advance it.
struct SeededRNG {
    explicit SeededRNG(std::uint64_t seed);

    // The next 64-bit value.
    std::uint64_t next();
    // An integer uniformly in [0, bound) by multiply-and-reject on the low 32 bits of next().
    std::uint32_t bounded(std::uint32_t bound);

    static constexpr std::uint64_t rotl(std::uint64_t value, int bits) {
        return (value << bits) | (value >> (64 - bits));
    }

    std::array<std::uint64_t, 4> state{};
};

}  // namespace sonavex

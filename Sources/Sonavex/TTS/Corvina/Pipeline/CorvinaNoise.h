#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavex::CorvinaNoise {

// `count` standard normal values from the seed, the same on every machine. SplitMix64 seeded
// with `seed` (0 stands for 0x9E3779B97F4A7C15, so 0 is a fixed seed too); each draw z gives
// u = ((z >> 40) + 1) / 2^24 in (0, 1]; pairs of draws u1, u2 give, in single precision,
// r·cos θ then r·sin θ with r = sqrt(-2 ln u1) and θ = 6.283185·u2. An odd count ends with the
// first value of a pair.
std::vector<float> gaussian(std::uint64_t seed, std::size_t count);

}  // namespace sonavex::CorvinaNoise

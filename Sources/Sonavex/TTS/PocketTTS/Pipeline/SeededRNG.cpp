/*
 * Expands one 64-bit seed into four state words and draws from them. Plain and bounded draws
 * advance the same state, so the order and number of calls decide what later calls return.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/SeededRNG.h"

namespace sonavex {

SeededRNG::SeededRNG(std::uint64_t seed) {
    for (std::uint64_t k = 1; k <= state.size(); ++k) {
        std::uint64_t z = seed + k * 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        state[k - 1] = z ^ (z >> 31);
    }
}

std::uint64_t SeededRNG::next() {
    auto& [s0, s1, s2, s3] = state;
    const std::uint64_t result = rotl(s1 * 5, 7) * 9;
    const std::uint64_t t = s1 << 17;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= t;
    s3 = rotl(s3, 45);
    return result;
}

std::uint32_t SeededRNG::bounded(std::uint32_t bound) {
    std::uint64_t product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(next())) * bound;
    if (static_cast<std::uint32_t>(product) < bound) {
        // This is 2^32 mod bound, the count of low halves that would favour some results. For
        // bound 6 it is 4, so low halves 0 to 3 are redrawn.
        const std::uint32_t threshold = (0U - bound) % bound;
        while (static_cast<std::uint32_t>(product) < threshold) {
            product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(next())) * bound;
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

}  // namespace sonavex

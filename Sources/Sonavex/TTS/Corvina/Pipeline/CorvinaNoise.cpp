/*
 * Draws pairs of uniform values from a seeded generator and turns each pair into two normal values
 * by the Box-Muller transform.
 */
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaNoise.h"

#include <cmath>

#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace sonavex::CorvinaNoise {

namespace {

float corvinaUniform(SplitMix64& generator) {
    // The shift leaves 24 bits, so the sum runs from 1 to 2^24 and converts to float exactly; the
    // added 1 keeps zero away from the logarithm.
    return static_cast<float>((generator.next() >> 40) + 1) * 0x1.0p-24f;
}

}  // namespace

std::vector<float> gaussian(std::uint64_t seed, std::size_t count) {
    SplitMix64 generator(seed == 0 ? 0x9E3779B97F4A7C15ull : seed);
    std::vector<float> noise(count);
    for (std::size_t index = 0; index < count; index += 2) {
        const float u1 = corvinaUniform(generator);
        const float u2 = corvinaUniform(generator);
        const float radius = std::sqrt(-2.0f * std::log(u1));
        const float angle = 6.283185f * u2;
        noise[index] = radius * std::cos(angle);
        // For an odd count the last pass has room for the cosine value only.
        if (index + 1 < count) {
            noise[index + 1] = radius * std::sin(angle);
        }
    }
    return noise;
}

}  // namespace sonavex::CorvinaNoise

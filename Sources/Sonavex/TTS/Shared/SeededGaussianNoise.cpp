/*
 * Produces a repeatable stream of normal values from a seed, computing them in pairs and handing
 * out the second on the following call.
 */
#include "Sonavex/TTS/Shared/SeededGaussianNoise.h"

#include <cmath>

namespace sonavex {

namespace {

constexpr std::uint64_t seedStandingForZero = 0x9E3779B97F4A7C15ull;

// The 24 bits plus one are at most 2^24, which a float holds exactly. An output of 0 gives 2^-24,
// which limits the radius to about 5.77.
float openUnitUniform(SplitMix64& generator) {
    return static_cast<float>((generator.next() >> 40) + 1) * 0x1.0p-24f;
}

}  // namespace

SeededGaussianNoise::SeededGaussianNoise(std::uint64_t seed)
    : generator_(seed == 0 ? seedStandingForZero : seed) {}

float SeededGaussianNoise::next() {
    if (holdsValue_) {
        holdsValue_ = false;
        return heldValue_;
    }
    // Separate statements fix which draw feeds the radius and which the angle.
    const float u1 = openUnitUniform(generator_);
    const float u2 = openUnitUniform(generator_);
    const float radius = std::sqrt(-2.0f * std::log(u1));
    const float angle = 6.283185f * u2;
    heldValue_ = radius * std::sin(angle);
    holdsValue_ = true;
    return radius * std::cos(angle);
}

std::vector<float> SeededGaussianNoise::values(std::uint64_t seed, std::size_t count) {
    SeededGaussianNoise noise(seed);
    std::vector<float> drawn(count);
    for (float& value : drawn) {
        value = noise.next();
    }
    return drawn;
}

}  // namespace sonavex

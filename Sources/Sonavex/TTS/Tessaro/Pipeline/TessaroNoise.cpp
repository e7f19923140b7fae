/*
 * Produces Gaussian noise from a seeded integer generator with the Box-Muller transform, which
 * makes two values from two uniform draws; next() returns the cosine one and keeps the sine one
 * for the following call.
 */
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroNoise.h"

#include <cmath>

namespace sonavex {

namespace {

constexpr std::uint64_t tessaroSeedForZero = 0x9E3779B97F4A7C15ull;

// Adding 1 moves the 24-bit draw from 0...2^24 - 1 to 1...2^24, so the result lies in (0, 1] and
// the logarithm in next() stays finite.
float tessaroUniform(SplitMix64& generator) {
    return static_cast<float>((generator.next() >> 40) + 1) * 0x1.0p-24f;
}

}  // namespace

TessaroNoise::TessaroNoise(std::uint64_t seed)
    : generator_(seed == 0 ? tessaroSeedForZero : seed) {}

float TessaroNoise::next() {
    if (holdsValue_) {
        holdsValue_ = false;
        return heldValue_;
    }
    const float u1 = tessaroUniform(generator_);
    const float u2 = tessaroUniform(generator_);
    const float radius = std::sqrt(-2.0f * std::log(u1));
    const float angle = 6.283185f * u2;
    heldValue_ = radius * std::sin(angle);
    holdsValue_ = true;
    return radius * std::cos(angle);
}

}  // namespace sonavex

/*
 * Produces repeatable Gaussian values from one 64-bit state: the state steps by a fixed increment,
 * noiseMix scrambles it, noiseUniform scales the result, and nextGaussian combines two such
 * uniforms.
 */
#include "Sonavex/TTS/StyleTTS2/Pipeline/Sampler/StyleTTS2NoiseSource.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace sonavex {

namespace {

constexpr std::uint64_t noiseIncrement = 0x9E3779B97F4A7C15ull;

std::uint64_t noiseMix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double noiseUniform(std::uint64_t output) {
    // The top 53 bits fit a double exactly, so the result lies in [0, 1) without rounding up to 1.
    const double u = static_cast<double>(output >> 11) * 0x1.0p-53;
    return u == 0 ? std::numeric_limits<double>::min() : u;
}

}  // namespace

StyleTTS2NoiseSource::StyleTTS2NoiseSource(std::uint64_t seed)
    : state(seed == 0 ? 0xDEADBEEFCAFEBABEull : seed) {}

float StyleTTS2NoiseSource::nextGaussian() {
    // Each value uses up two steps of the state; swapping first and second would change the
    // sequence for every seed.
    const std::uint64_t first = noiseMix(state + noiseIncrement);
    state += 2 * noiseIncrement;
    const std::uint64_t second = noiseMix(state);
    const double u1 = noiseUniform(first);
    const double u2 = noiseUniform(second);
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) *
                              std::cos(2.0 * std::numbers::pi * u2));
}

std::vector<float> StyleTTS2NoiseSource::nextGaussianArray(std::size_t count) {
    std::vector<float> values(count);
    for (float& value : values)
        value = nextGaussian();
    return values;
}

}  // namespace sonavex

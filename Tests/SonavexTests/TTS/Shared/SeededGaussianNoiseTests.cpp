/*
 * Checks that Gaussian noise is a fixed function of its seed. The expected values are rebuilt from
 * raw SplitMix64 draws by the Box-Muller formula and compared exactly, both for a whole block and
 * for a stream read one value at a time. A long run then checks that the values stay finite and
 * have unit variance.
 */
#include "Sonavex/TTS/Shared/SeededGaussianNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace sonavex::tests {
namespace {

TEST(SeededGaussianNoiseTest, PairsOfSplitMixDrawsThroughBoxMullerCosineFirst) {
    for (const std::uint64_t seed : {std::uint64_t{7}, std::uint64_t{42}, ~std::uint64_t{0}}) {
        const auto noise = SeededGaussianNoise::values(seed, 5);
        ASSERT_EQ(noise.size(), 5u);
        SplitMix64 generator(seed);
        for (std::size_t index = 0; index < 5; index += 2) {
            // The shift keeps the top 24 bits, and adding 1 before dividing by 2^24 puts u1
            // between 1/16777216 and 1, so the logarithm never sees 0.
            const float u1 = static_cast<float>((generator.next() >> 40) + 1) / 16777216.0f;
            const float u2 = static_cast<float>((generator.next() >> 40) + 1) / 16777216.0f;
            const float radius = std::sqrt(-2.0f * std::log(u1));
            EXPECT_EQ(noise[index], radius * std::cos(6.283185f * u2)) << seed;
            // Five values need three pairs; the sine of the last pair is dropped.
            if (index + 1 < 5) {
                EXPECT_EQ(noise[index + 1], radius * std::sin(6.283185f * u2)) << seed;
            }
        }
        // The stream drawn one value at a time is the same, the held sine included.
        SeededGaussianNoise stream(seed);
        for (const float value : noise) {
            EXPECT_EQ(stream.next(), value);
        }
    }
}

TEST(SeededGaussianNoiseTest, TheSeedAloneDecidesTheValuesAndZeroIsAFixedSeed) {
    EXPECT_EQ(SeededGaussianNoise::values(3, 600), SeededGaussianNoise::values(3, 600));
    // Seed 0 gives the same values as this constant used as the seed.
    EXPECT_EQ(SeededGaussianNoise::values(0, 600),
              SeededGaussianNoise::values(0x9E3779B97F4A7C15ull, 600));
    EXPECT_NE(SeededGaussianNoise::values(1, 600), SeededGaussianNoise::values(2, 600));
    EXPECT_TRUE(SeededGaussianNoise::values(1, 0).empty());
}

TEST(SeededGaussianNoiseTest, EveryValueIsFiniteEvenForTheLargestDraw) {
    // u is never 0, so the logarithm never diverges: a long run stays finite and near unit
    // variance.
    const auto noise = SeededGaussianNoise::values(7, 200'000);
    double sumOfSquares = 0;
    for (const float value : noise) {
        ASSERT_TRUE(std::isfinite(value));
        sumOfSquares += static_cast<double>(value) * value;
    }
    // Over 200,000 values the mean square strays by about 0.003, so 0.02 leaves ample room.
    EXPECT_NEAR(sumOfSquares / static_cast<double>(noise.size()), 1.0, 0.02);
}

}  // namespace
}  // namespace sonavex::tests

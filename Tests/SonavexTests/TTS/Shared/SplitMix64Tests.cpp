// The seeded generator: its draws, uniforms and normals at known seeds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Sonavex/TTS/Shared/SplitMix64.h"

using sonavex::SplitMix64;

namespace {

// Builds a new generator on each call, so the values depend on the seed alone and start at its
// first draw.
std::vector<std::uint64_t> draws(std::uint64_t seed, int count) {
    SplitMix64 generator(seed);
    std::vector<std::uint64_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(generator.next());
    return values;
}

TEST(SplitMix64Tests, DrawsTheStandardSequenceFromTheUnscrambledSeed) {
    EXPECT_EQ(draws(0, 3), (std::vector<std::uint64_t>{0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull,
                                                       0x06C45D188009454Full}));
    EXPECT_EQ(draws(1234567, 5),
              (std::vector<std::uint64_t>{6457827717110365317ull, 3203168211198807973ull,
                                          9817491932198370423ull, 4593380528125082431ull,
                                          16408922859458223821ull}));
    // Before any draw the state is the seed itself, with no mixing applied.
    EXPECT_EQ(SplitMix64(99).state(), 99u);
}

// A double holds 53 significant bits, so each uniform is exact and can be compared with plain
// equality.
TEST(SplitMix64Tests, UniformsAreTheTop53BitsOfOneDraw) {
    SplitMix64 generator(42);
    EXPECT_EQ(generator.nextUniform(), 0.7415648787718233);
    EXPECT_EQ(generator.nextUniform(), 0.1599103928769201);
    EXPECT_EQ(generator.nextUniform(), 0.27860113025513866);
}

TEST(SplitMix64Tests, NormalsTakeTwoDrawsTheFirstFeedingTheLogarithm) {
    SplitMix64 generator(42);
    EXPECT_EQ(generator.nextNormal(), 0.41471976041793823f);
    EXPECT_EQ(generator.nextNormal(), -0.8918862342834473f);
    EXPECT_EQ(generator.nextNormal(), 1.72959303855896f);
    EXPECT_EQ(generator.nextNormal(), 0.5456204414367676f);
    // One normal must leave the state where two raw draws leave it, which shows that no second
    // value of the pair is held back for the next call.
    SplitMix64 counted(42);
    counted.nextNormal();
    SplitMix64 twoDraws(42);
    twoDraws.next();
    twoDraws.next();
    EXPECT_EQ(counted.state(), twoDraws.state());
}

// Dropping the low 11 bits of 5 leaves 0, whose logarithm would be infinite. With the uniform
// raised to 1e-12 the radius is about 7.43, and the cosine brings the result to about -6.04.
TEST(SplitMix64Tests, ClampsAZeroUniformBeforeTheLogarithm) {
    // This seed's first draw is 5, so its first uniform is exactly 0.
    SplitMix64 generator(0x83C953D1D0EE9FB1ull);
    const float value = generator.nextNormal();
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(value, -6.038702487945557f);
    // The bound is the largest radius the clamp allows, about 7.43.
    EXPECT_LE(std::fabs(value), std::sqrt(-2.0 * std::log(1e-12)));
}

}  // namespace

// The seeded generator against values worked out independently from the splitmix64 and
// xoshiro256** definitions, and the bounded draw with and without a rejected value.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Pipeline/SeededRNG.h"

namespace {

using sonavex::SeededRNG;

constexpr std::uint32_t noiseDrawBound = (1U << 24) + 1;

TEST(PocketTtsSeededRNG, SeedZeroIsTheFirstFourSplitMixOutputs) {
    const SeededRNG rng(0);
    EXPECT_EQ(rng.state,
              (std::array<std::uint64_t, 4>{0xE220A8397B1DCDAFULL, 0x6E789E6AA1B965F4ULL,
                                            0x06C45D188009454FULL, 0xF88BB8A8724C81ECULL}));
}

TEST(PocketTtsSeededRNG, NextFollowsXoshiroStarStar) {
    SeededRNG rng(0);
    EXPECT_EQ(rng.next(), 0x99EC5F36CB75F2B4ULL);
    EXPECT_EQ(rng.next(), 0xBF6E1F784956452AULL);
    EXPECT_EQ(rng.next(), 0x1A5F849D4933E6E0ULL);
    EXPECT_EQ(SeededRNG::rotl(0x8000000000000001ULL, 7), 0xC0ULL);
}

TEST(PocketTtsSeededRNG, BoundedDrawsRepeatPerSeedAndSkipRejectedValues) {
    SeededRNG rng(42);
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 4; ++i) {
        draws.push_back(rng.bounded(noiseDrawBound));
    }
    EXPECT_EQ(draws, (std::vector<std::uint32_t>{798407, 7147834, 3794073, 242528}));

    // Seed 358's first 32-bit value falls in the rejected stretch, so the draw takes the second.
    SeededRNG rejecting(358);
    const SeededRNG start = rejecting;
    EXPECT_EQ(rejecting.bounded(noiseDrawBound), 5924185U);
    SeededRNG twoValuesOn = start;
    twoValuesOn.next();
    twoValuesOn.next();
    EXPECT_EQ(rejecting.state, twoValuesOn.state);

    EXPECT_NE(SeededRNG(1).next(), SeededRNG(2).next());
}

}  // namespace

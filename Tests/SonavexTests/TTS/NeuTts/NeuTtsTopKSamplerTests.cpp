// Top-k sampling of NeuTTS decoding: which logits take the slots (ties, NaN, the excluded
// index), the slot order the draw walks, the temperature's floor, and the answers without a
// draw or past the walk's end.

#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsTopKSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "Sonavex/TTS/NeuTts/NeuTtsSynthesisError.h"

namespace sonavex::tests {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The seed whose first SplitMix64 draw is `output`: the mix undone step by step.
std::uint64_t seedDrawing(std::uint64_t output) {
    const auto inverse = [](std::uint64_t odd) {
        std::uint64_t result = odd;
        for (int i = 0; i < 6; ++i)
            result *= 2 - odd * result;
        return result;
    };
    std::uint64_t z = output;
    z ^= (z >> 31) ^ (z >> 62);
    z *= inverse(0x94D049BB133111EBull);
    z ^= (z >> 27) ^ (z >> 54);
    z *= inverse(0xBF58476D1CE4E5B9ull);
    z ^= (z >> 30) ^ (z >> 60);
    return z - 0x9E3779B97F4A7C15ull;
}

// The uniform a generator's next draw gives, as the sampler rounds it.
float nextUniformOf(SplitMix64 generator) {
    return static_cast<float>(generator.nextUniform());
}

TEST(NeuTtsTopKSamplerTest, TheLargestLogitsTakeTheSlotsAndTiesKeepTheLowestIndex) {
    struct Case {
        std::vector<float> logits;
        int k;
        std::optional<std::int32_t> excluding;
        std::int32_t chosen;
    };
    const Case cases[] = {
        {{1, 9, 3}, 1, std::nullopt, 1},
        {{5, 5, 5}, 1, std::nullopt, 0},
        {{9, 1, 2}, 1, 0, 2},
        {{9, 1, 2}, 1, 2, 0},
        {{nan, 1, nan}, 1, std::nullopt, 1},
        {{-infinity, -3}, 1, std::nullopt, 1},
        // k below 1 works as 1.
        {{1, 9, 3}, 0, std::nullopt, 1},
        {{1, 9, 3}, -4, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SplitMix64 generator(7);
        EXPECT_EQ(sampleTopK(c.logits, c.k, 1.0F, c.excluding, generator), c.chosen)
            << testing::PrintToString(c.logits) << " k " << c.k;
    }
}

TEST(NeuTtsTopKSamplerTest, TheDrawWalksTheSlotsInSlotOrder) {
    // Slots after [1, 3, 3, 2] with k = 2: index 1 enters the empty slot 1, index 2 then
    // replaces slot 0 (value 1); 2 is not above the smallest slot (3). Slot order: 2, then 1.
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        SplitMix64 generator(seed);
        const float u = nextUniformOf(generator);
        EXPECT_EQ(sampleTopK(std::vector<float>{1, 3, 3, 2}, 2, 1.0F, std::nullopt, generator),
                  u <= 0.5F ? 2 : 1)
            << seed;
    }
}

TEST(NeuTtsTopKSamplerTest, TemperaturesUpToTheFloorActAsTheFloor) {
    const std::vector<float> logits{0.0F, 0.00001F, -0.00002F};
    int differentFromWarm = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        const auto draw = [&](float temperature) {
            SplitMix64 generator(seed);
            return sampleTopK(logits, 3, temperature, std::nullopt, generator);
        };
        const std::int32_t atFloor = draw(0.000001F);
        for (const float temperature : {0.0F, -2.0F, 0.0000001F})
            EXPECT_EQ(draw(temperature), atFloor) << temperature << " seed " << seed;
        differentFromWarm += draw(1.0F) != atFloor ? 1 : 0;
    }
    EXPECT_GT(differentFromWarm, 0);
}

TEST(NeuTtsTopKSamplerTest, AWeightSumNotAboveZeroTakesSlotZeroWithoutADraw) {
    // The infinite logit makes its own weight NaN, and so the sum.
    SplitMix64 generator(42);
    EXPECT_EQ(sampleTopK(std::vector<float>{1, infinity}, 2, 1.0F, std::nullopt, generator), 0);
    EXPECT_EQ(generator.state(), 42u);
}

TEST(NeuTtsTopKSamplerTest, AWalkThatEndsAboveZeroTakesTheLastFilledSlot) {
    // Five equal weights of 1/5 in float leave u = 1 above 0 after the walk; slots 5 to 7 are
    // empty and must never be the answer.
    SplitMix64 generator(seedDrawing(~std::uint64_t{0}));
    ASSERT_EQ(nextUniformOf(generator), 1.0F);
    EXPECT_EQ(sampleTopK(std::vector<float>{2, 2, 2, 2, 2}, 8, 1.0F, std::nullopt, generator), 4);
}

TEST(NeuTtsTopKSamplerTest, NoEligibleLogitIsAMissingOutput) {
    const std::vector<std::vector<float>> cases{{}, {nan, nan}, {-infinity}, {7}};
    for (const auto& logits : cases) {
        SplitMix64 generator(1);
        try {
            sampleTopK(logits, 3, 1.0F, 0, generator);
            ADD_FAILURE() << testing::PrintToString(logits);
        } catch (const NeuTtsSynthesisError& error) {
            EXPECT_EQ(error.detail(), "logits");
            EXPECT_STREQ(error.what(), "Model output 'logits' missing or has unexpected type");
        }
    }
}

TEST(NeuTtsTopKSamplerTest, ASamplerReusedGivesWhatFreshOnesGive) {
    NeuTtsTopKSampler sampler;
    SplitMix64 reused(3);
    SplitMix64 fresh(3);
    const std::vector<std::vector<float>> steps{{1, 2, 3, 4}, {4, 3, 2, 1}, {0, 0}, {5, 1, 5, 9}};
    const int ks[] = {3, 1, 5, 2};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(sampler.sample(steps[i], ks[i], 0.7F, std::nullopt, reused),
                  sampleTopK(steps[i], ks[i], 0.7F, std::nullopt, fresh));
    }
}

}  // namespace
}  // namespace sonavex::tests

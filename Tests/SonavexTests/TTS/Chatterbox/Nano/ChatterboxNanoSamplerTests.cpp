// The Nano speech-token sampler: the order of its filters, the settings that switch each off,
// scores without weight, and the single draw per call.

#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace sonavex::tests {
namespace {

constexpr float nanoInf = std::numeric_limits<float>::infinity();
constexpr float nanoNaN = std::numeric_limits<float>::quiet_NaN();

// No filter at all: temperature 1, top-k off, top-p 1, no penalty.
ChatterboxNanoSamplingSettings nanoPlainSettings() {
    return {1.0f, 0, 1.0f, 1.0f};
}

TEST(ChatterboxNanoSamplerTest, TopKRunsBeforeThePenalty) {
    // Penalising first would leave token 1 (1.9) above token 0 (2 / 1.2) and top-1 would keep
    // it; top-k first keeps token 0 alone.
    auto settings = nanoPlainSettings();
    settings.topK = 1;
    settings.repetitionPenalty = 1.2f;
    const std::vector<std::int64_t> generated{0};
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        std::vector<float> logits{2.0f, 1.9f, 0.0f};
        SplitMix64 rng(seed);
        EXPECT_EQ(sampleChatterboxNanoToken(logits, generated, settings, rng), 0u) << seed;
        EXPECT_EQ(logits[1], -nanoInf);
    }
}

TEST(ChatterboxNanoSamplerTest, SwitchedOffSettingsLeaveTheScoresAlone) {
    const ChatterboxNanoSamplingSettings offSettings[] = {
        {0.0f, 0, 1.0f, 1.0f},          {1.0f, 3, 1.0f, 1.0f}, {-2.0f, -5, 1.0f, 1.0f},
        {nanoNaN, 6563, nanoNaN, 1.0f}, {1.0f, 4, 1.5f, 1.0f},
    };
    for (const auto& settings : offSettings) {
        std::vector<float> logits{0.5f, -1.0f, 3.0f};
        SplitMix64 rng(7);
        sampleChatterboxNanoToken(logits, std::vector<std::int64_t>{0, 1}, settings, rng);
        EXPECT_EQ(logits, (std::vector<float>{0.5f, -1.0f, 3.0f}))
            << settings.temperature << " " << settings.topK << " " << settings.topP;
    }
}

TEST(ChatterboxNanoSamplerTest, FiltersRewriteTheScoresAsDocumented) {
    struct Case {
        ChatterboxNanoSamplingSettings settings;
        std::vector<float> logits;
        std::vector<std::int64_t> generated;
        std::vector<float> expected;
    };
    const Case cases[] = {
        // Temperature 0.5 doubles every score.
        {{0.5f, 0, 1.0f, 1.0f}, {1.0f, -2.0f}, {}, {2.0f, -4.0f}},
        // Ties at the top-k threshold survive.
        {{1.0f, 1, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {}, {1.0f, 1.0f, -nanoInf}},
        // Weights 1, 0.6, 0.4 of 2: the running share reaches 0.6 at the second index.
        {{1.0f, 0, 0.6f, 1.0f},
         {0.0f, std::log(0.6f), std::log(0.4f)},
         {},
         {0.0f, std::log(0.6f), -nanoInf}},
        // The penalty divides a positive score, multiplies a negative one, once per distinct
        // token, and leaves infinite scores and tokens outside the scores alone.
        {{1.0f, 0, 1.0f, 2.0f},
         {2.0f, -2.0f, -nanoInf, 1.0f},
         {0, 0, 1, 2, 6562, -1},
         {1.0f, -4.0f, -nanoInf, 1.0f}},
    };
    for (const auto& c : cases) {
        std::vector<float> logits = c.logits;
        SplitMix64 rng(3);
        sampleChatterboxNanoToken(logits, c.generated, c.settings, rng);
        EXPECT_EQ(logits, c.expected);
    }
}

TEST(ChatterboxNanoSamplerTest, DrawsOnceAndWeighsOnlyFiniteScores) {
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        SplitMix64 rng(seed);
        SplitMix64 reference(seed);
        const float u = static_cast<float>(reference.nextUniform());
        std::vector<float> even{0.0f, 0.0f};
        EXPECT_EQ(sampleChatterboxNanoToken(even, {}, nanoPlainSettings(), rng),
                  2.0f * u - 1.0f <= 0.0f ? 0u : 1u);
        EXPECT_EQ(rng.state(), reference.state());

        std::vector<float> withNaN{nanoNaN, 1.0f, nanoNaN};
        EXPECT_EQ(sampleChatterboxNanoToken(withNaN, {}, nanoPlainSettings(), rng), 1u);
        std::vector<float> nothing{-nanoInf, nanoNaN};
        reference.nextUniform();
        reference.nextUniform();
        EXPECT_EQ(sampleChatterboxNanoToken(nothing, {}, nanoPlainSettings(), rng), 0u);
        EXPECT_EQ(rng.state(), reference.state());
    }
}

TEST(ChatterboxNanoSamplerTest, EqualSeedsGiveEqualSamples) {
    std::vector<float> scores(6563);
    for (std::size_t i = 0; i < scores.size(); ++i)
        scores[i] = std::sin(static_cast<float>(i)) * 4.0f;
    const ChatterboxNanoSamplingSettings settings;
    const auto run = [&](std::uint64_t seed) {
        SplitMix64 rng(seed);
        std::vector<std::size_t> tokens;
        for (int step = 0; step < 8; ++step) {
            std::vector<float> logits = scores;
            tokens.push_back(sampleChatterboxNanoToken(logits, {}, settings, rng));
        }
        return tokens;
    };
    EXPECT_EQ(run(11), run(11));
    EXPECT_NE(run(11), run(12));
}

}  // namespace
}  // namespace sonavex::tests

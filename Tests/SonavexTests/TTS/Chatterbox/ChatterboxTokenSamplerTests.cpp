// The speech-token sampler: repetition penalty, temperature, softmax, min-p and top-p in order,
// then one draw from the request's generator.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTokenSampler.h"
#include "Sonavex/TTS/Shared/SplitMix64.h"

using sonavex::sampleSpeechToken;
using sonavex::SplitMix64;

namespace {

// The uniform the sampler draws from a generator seeded with `seed`, computed from the
// generator's own output.
float samplerUniformForSeed(std::uint64_t seed) {
    // Keeps the top 53 bits and scales them by 2^-53, giving a double in [0, 1). Narrowing to
    // float can still round the largest values up to exactly 1.
    SplitMix64 generator(seed);
    return static_cast<float>(static_cast<double>(generator.next() >> 11) * 0x1.0p-53);
}

// The index whose share of [0, 1) holds u, given the probabilities the filters leave.
std::size_t samplerIndexHolding(float u, const std::vector<float>& probabilities) {
    // Walks the running sum until it reaches u. With {0.25, 0.75}, u = 0.25 gives index 0 and u =
    // 0.6 gives index 1. The sum is kept in float, so rounding can leave it slightly below 1.
    float cumulative = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        // Without this skip, u = 0 would land on a leading entry of probability 0, because 0 <= 0
        // holds.
        if (probabilities[i] <= 0)
            continue;
        cumulative += probabilities[i];
        last = i;
        if (u <= cumulative)
            return i;
    }
    // Reached when rounding leaves the total below u: the last entry with a positive share takes
    // the remainder. With no positive entry the result is 0.
    return last;
}

// Softmax undoes the logarithm when the probabilities sum to 1, so tests can state their inputs as
// probabilities. A probability of 0 becomes negative infinity.
std::vector<float> logitsOf(const std::vector<float>& probabilities) {
    std::vector<float> logits;
    for (const float p : probabilities)
        logits.push_back(std::log(p));
    return logits;
}

// The kept list has one entry per input probability: 0 for a filtered one, and the share after
// rescaling to a sum of 1 for the others.
struct DrawCase {
    const char* name;
    std::vector<float> probabilities;
    float minP;
    float topP;
    std::vector<float> kept;
};

class ChatterboxTokenSamplerDrawTests : public ::testing::TestWithParam<DrawCase> {};

TEST_P(ChatterboxTokenSamplerDrawTests, EverySeedLandsInItsShareOfTheKeptProbabilities) {
    const DrawCase& testCase = GetParam();
    std::set<std::size_t> seen;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        // Rebuilt for each seed because the sampler changes the logits in place.
        std::vector<float> logits = logitsOf(testCase.probabilities);
        SplitMix64 generator(seed);
        const std::size_t token =
            sampleSpeechToken(logits, {}, 1.0f, 1.0f, testCase.minP, testCase.topP, generator);
        EXPECT_EQ(token, samplerIndexHolding(samplerUniformForSeed(seed), testCase.kept))
            << "seed " << seed;
        seen.insert(token);
    }
    // Checks both directions over the 300 seeds: each kept index was drawn at least once and no
    // filtered index ever was.
    for (std::size_t i = 0; i < testCase.kept.size(); ++i)
        EXPECT_EQ(seen.contains(i), testCase.kept[i] > 0) << "index " << i;
}

// Min-p is relative to the largest probability: 0.05 * 0.6 = 0.03 drops 0.02 and leaves 0.98 to
// share. Top-p adds entries from the largest down: 0.5 + 0.3 = 0.8 is short of 0.9, so 0.15 is
// kept too, and the 0.05 entry goes.
INSTANTIATE_TEST_SUITE_P(
    Filters, ChatterboxTokenSamplerDrawTests,
    ::testing::Values(
        DrawCase{"plainSoftmax", {0.25f, 0.75f}, 0.0f, 1.0f, {0.25f, 0.75f}},
        DrawCase{"minPDropsTheTwoPercent",
                 {0.6f, 0.38f, 0.02f},
                 0.05f,
                 1.0f,
                 {0.6f / 0.98f, 0.38f / 0.98f, 0.0f}},
        DrawCase{"minPKeepsEntriesEqualToTheThreshold",
                 {0.4f, 0.4f, 0.19f, 0.01f},
                 1.0f,
                 1.0f,
                 {0.5f, 0.5f, 0.0f, 0.0f}},
        DrawCase{
            "minPWithASubnormalThresholdKeepsAll", {0.25f, 0.75f}, 1e-42f, 1.0f, {0.25f, 0.75f}},
        DrawCase{"topPKeepsTheEntryThatReachesIt",
                 {0.05f, 0.3f, 0.5f, 0.15f},
                 0.0f,
                 0.9f,
                 {0.0f, 0.3f / 0.95f, 0.5f / 0.95f, 0.15f / 0.95f}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ChatterboxTokenSamplerTests, RepetitionPenaltyActsOncePerDistinctIdAndIgnoresOutsideIds) {
    std::vector<float> logits = {3.0f, -3.0f, 0.0f, 5.0f};
    // Id 0 occurs three times but is penalised once: 3 / 2 = 1.5. The negative logit is multiplied
    // instead, -3 * 2 = -6, so that it also becomes less likely. Ids -1, 4 and 1000 lie outside
    // the four logits, and index 3 was never generated.
    const std::vector<std::int32_t> generated = {0, 0, 0, 1, 2, -1, 4, 1000};
    SplitMix64 generator(1);
    sampleSpeechToken(logits, generated, 1.0f, 2.0f, 0.0f, 1.0f, generator);
    EXPECT_EQ(logits, (std::vector<float>{1.5f, -6.0f, 0.0f, 5.0f}));
}

TEST(ChatterboxTokenSamplerTests, TemperatureScalesAndCountsZeroAsTheSmallestTemperature) {
    std::vector<float> halved = {1.0f, -2.0f};
    SplitMix64 generator(1);
    sampleSpeechToken(halved, {}, 0.5f, 1.0f, 0.0f, 1.0f, generator);
    EXPECT_EQ(halved, (std::vector<float>{2.0f, -4.0f}));

    // Zero and negative temperatures must give the same logits as 0.000001, which avoids a
    // division by zero and a reversed order.
    const float smallestScale = 1.0f / 0.000001f;
    for (const float temperature : {0.0f, -3.0f, 0.000001f}) {
        std::vector<float> logits = {1.0f, -2.0f};
        sampleSpeechToken(logits, {}, temperature, 1.0f, 0.0f, 1.0f, generator);
        EXPECT_EQ(logits, (std::vector<float>{smallestScale, -2.0f * smallestScale}))
            << temperature;
    }
}

TEST(ChatterboxTokenSamplerTests, TopPOrdersEqualProbabilitiesByAscendingIndex) {
    // Eight entries of 0.025 and two of 0.4 sum to 1. One 0.4 already reaches the top-p of 0.3, so
    // a single entry survives, and the tie between 4 and 9 must go to 4.
    std::vector<float> probabilities(10, 0.2f / 8);
    probabilities[4] = 0.4f;
    probabilities[9] = 0.4f;
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        std::vector<float> logits = logitsOf(probabilities);
        SplitMix64 generator(seed);
        EXPECT_EQ(sampleSpeechToken(logits, {}, 1.0f, 1.0f, 0.0f, 0.3f, generator), 4u);
    }
}

TEST(ChatterboxTokenSamplerTests, EveryCallAdvancesTheGeneratorExactlyOnce) {
    // Includes sets where the outcome is already fixed: no logits, a single one, and one finite
    // logit beside negative infinity. They must use up a draw as well, or later tokens of the same
    // request would shift.
    const std::vector<std::vector<float>> logitSets = {
        {},
        {0.0f},
        {1.0f, 2.0f, 3.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const auto& set : logitSets) {
        std::vector<float> logits = set;
        SplitMix64 generator(42);
        SplitMix64 expected(42);
        expected.next();
        const std::size_t token = sampleSpeechToken(logits, std::vector<std::int32_t>{0}, 0.8f,
                                                    2.0f, 0.05f, 0.5f, generator);
        EXPECT_EQ(generator.state(), expected.state()) << set.size();
        // For an empty set the bound becomes 1, so token 0 is allowed there.
        EXPECT_LT(token, std::max<std::size_t>(set.size(), 1));
    }
}

TEST(ChatterboxTokenSamplerTests, EmptyLogitsGiveZero) {
    // The penalty ids 3 and 5 have no logit to act on here, so this also covers the range check on
    // an empty vector.
    std::vector<float> logits;
    SplitMix64 generator(7);
    EXPECT_EQ(sampleSpeechToken(logits, std::vector<std::int32_t>{3, 5}, 0.8f, 2.0f, 0.05f, 0.9f,
                                generator),
              0u);
}

TEST(ChatterboxTokenSamplerTests, SameSeedAndInputsGiveTheSameToken) {
    std::vector<float> logits(64);
    for (std::size_t i = 0; i < logits.size(); ++i)
        logits[i] = std::sin(static_cast<float>(i));
    // Copied before the first call, since that call rewrites its logits and the second must start
    // from the same values.
    std::vector<float> copy = logits;
    const std::vector<std::int32_t> generated = {1, 2};
    SplitMix64 first(99);
    SplitMix64 second(99);
    EXPECT_EQ(sampleSpeechToken(logits, generated, 0.8f, 1.2f, 0.05f, 0.95f, first),
              sampleSpeechToken(copy, generated, 0.8f, 1.2f, 0.05f, 0.95f, second));
}

// A NaN logit used to make every probability NaN, so that the draw always fell back to 0.
TEST(ChatterboxTokenSamplerTests, NaNLogitGetsNoProbabilityAndTheOthersSampleAsUsual) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::set<std::size_t> seen;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        // The NaN sits at index 0, the index an all-NaN distribution would fall back to, so a
        // return to that behaviour shows up as token 0.
        std::vector<float> logits = {nan, std::log(0.25f), std::log(0.75f)};
        SplitMix64 generator(seed);
        const std::size_t token = sampleSpeechToken(logits, {}, 1.0f, 1.0f, 0.0f, 1.0f, generator);
        // The other two already sum to 1, so giving the NaN a share of 0 leaves their
        // probabilities unchanged.
        EXPECT_EQ(token, samplerIndexHolding(samplerUniformForSeed(seed), {0.0f, 0.25f, 0.75f}))
            << "seed " << seed;
        seen.insert(token);
    }
    EXPECT_EQ(seen, (std::set<std::size_t>{1, 2}));
}

}  // namespace

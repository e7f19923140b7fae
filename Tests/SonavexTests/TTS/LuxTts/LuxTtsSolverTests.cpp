// The numeric rules of a LuxTTS pass: the duration estimate, the time schedule, the token of
// each frame, the seeded noise and the anchored Euler step.

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Sonavex/TTS/LuxTts/LuxTtsError.h"

namespace sonavex::tests {
namespace {

using ::testing::ElementsAre;

// Pins the numeric steps of a pass to values worked out by hand, each function called on its own
// with no model involved. In a pass the frame estimate sets the length that tokensIndex() divides
// among the tokens, while the time steps supply the times between which the Euler update moves the
// noise. Results are compared exactly where the arithmetic allows it, so a change of rounding,
// draw order or precision shows up here.
TEST(LuxTtsSolverTest, GeneratedFramesFollowThePromptPaceInDouble) {
    // 281 prompt frames over 20 tokens: 102 text tokens need 1434 frames, 30 need 422.
    EXPECT_EQ(LuxTtsSolver::generatedFrames(281, 20, 102, 1.0), 1434.0);
    // 281 / 20 * 30 is 421.5 and the case above is 1433.1. Both go up, so the rule is a ceiling
    // and not rounding to nearest.
    EXPECT_EQ(LuxTtsSolver::generatedFrames(281, 20, 30, 1.0), 422.0);
    // The speed divides before the rounding: 421.5 / 2 = 210.75 gives 211.
    EXPECT_EQ(LuxTtsSolver::generatedFrames(281, 20, 30, 2.0), 211.0);
    // Far outside any frame count, never wrapped.
    EXPECT_GT(LuxTtsSolver::generatedFrames(469, 1, 254, 1e-30), 1e30);
    EXPECT_EQ(LuxTtsSolver::generatedFrames(469, 1, 254, std::numeric_limits<double>::infinity()),
              0.0);
}

TEST(LuxTtsSolverTest, TimeStepsBendTowardTheStart) {
    const auto steps = LuxTtsSolver::timeSteps(4, 0.5);
    ASSERT_EQ(steps.size(), 5u);
    // Four steps need five points. The values fit s*t / (1 + (s - 1)*t) with s = 0.5: t = 0.25
    // gives 0.125 / 0.875 = 1/7.
    const double expected[] = {0.0, 1.0 / 7.0, 1.0 / 3.0, 3.0 / 5.0, 1.0};
    for (std::size_t j = 0; j < steps.size(); ++j) {
        EXPECT_NEAR(steps[j], expected[j], 1e-15) << j;
    }
    // A shift of 1 leaves the grid even.
    EXPECT_THAT(LuxTtsSolver::timeSteps(2, 1.0), ElementsAre(0.0, 0.5, 1.0));
    EXPECT_TRUE(LuxTtsSolver::timeSteps(0, 0.5).empty());
}

TEST(LuxTtsSolverTest, EveryTokenOwnsAsManyFramesAndThePadRowTakesTheRest) {
    struct Case {
        std::int64_t tokens;
        std::int64_t frames;
        std::vector<std::int64_t> index;
    };
    // Each token gets frames / tokens rounded down. For 3 tokens and 8 frames that is 2 each, and
    // the last 2 frames point at index 3, one past the last token.
    const Case cases[] = {
        {3, 6, {0, 0, 1, 1, 2, 2}},
        {3, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
        {2, 2, {0, 1}},
        {4, 7, {0, 1, 2, 3, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LuxTtsSolver::tokensIndex(c.tokens, c.frames), c.index) << c.frames;
    }
    // Five tokens in four frames would get 0 frames each, and zero tokens leave nothing to divide
    // by. The error takes frames first, then tokens.
    for (const auto& [tokens, frames] : {std::pair<std::int64_t, std::int64_t>{5, 4}, {0, 4}}) {
        try {
            LuxTtsSolver::tokensIndex(tokens, frames);
            ADD_FAILURE() << "no error for " << tokens << " tokens";
        } catch (const LuxTtsError& error) {
            EXPECT_EQ(error, LuxTtsError::degenerateDuration(frames, tokens));
        }
    }
}

TEST(LuxTtsSolverTest, NoiseIsSeededAndSeedZeroIsTheDefault) {
    std::vector<float> zero(300);
    std::vector<float> fixed(300);
    std::vector<float> other(300);
    LuxTtsSolver::initialNoise(0, zero);
    LuxTtsSolver::initialNoise(0xdeadbeefcafebabeull, fixed);
    LuxTtsSolver::initialNoise(42, other);
    EXPECT_EQ(zero, fixed);
    EXPECT_NE(zero, other);
    std::vector<float> again(300);
    LuxTtsSolver::initialNoise(42, again);
    EXPECT_EQ(other, again);

    // Two 53-bit uniforms per value, cosine branch only.
    std::uint64_t state = 42;
    const auto uniform = [&state] {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // The top 53 bits fill a double's precision exactly, giving a value from 0 up to but not
        // including 1.
        return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
    };
    for (std::size_t i = 0; i < 3; ++i) {
        // Two statements fix the draw order, which C++ leaves open between operands of one
        // expression.
        const double u1 = uniform();
        const double u2 = uniform();
        EXPECT_EQ(other[i], static_cast<float>(std::sqrt(-2.0 * std::log(u1)) *
                                               std::cos(2.0 * 3.141592653589793 * u2)));
    }
}

TEST(LuxTtsSolverTest, TheAnchoredEulerStepTakesTheEndpointOnTheLastStep) {
    std::vector<float> x{1.0f, -2.0f};
    const std::vector<float> v{4.0f, 2.0f};
    LuxTtsSolver::anchorEulerUpdate(x, v, 0.25f, 0.5f, false);
    // x̂1 = x + 0.75 v = (4, −0.5); x̂0 = x − 0.25 v = (0, −2.5); x = 0.5 x̂0 + 0.5 x̂1.
    EXPECT_THAT(x, ElementsAre(2.0f, -1.5f));
    // Starts from the updated x: 2 + 0.5 * 4 = 4 and -1.5 + 0.5 * 2 = -0.5, with no blending back
    // toward the noise.
    LuxTtsSolver::anchorEulerUpdate(x, v, 0.5f, 1.0f, true);
    EXPECT_THAT(x, ElementsAre(4.0f, -0.5f));
}

}  // namespace
}  // namespace sonavex::tests

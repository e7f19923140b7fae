/*
 * Checks the model behind the panel: how phases compare, what a new model holds, and how a sound
 * level becomes a target between 0 and 1. The mapping is tested alone as a static function. It is
 * then tested through setLevel, which changes the target only in the listening phase.
 */
#include "Talvoro/HUDModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace talvoro {
namespace {

using Phase = HUDModel::Phase;

// The kind is compared as well as the text: a notice with an empty text still differs from hidden.
// A phase that carries no text, such as transcribing, gives an empty one.
TEST(HUDModelPhaseTest, CasesAreEqualByCaseAndNoticesByTheirText) {
    EXPECT_EQ(Phase::hidden(), Phase::hidden());
    EXPECT_EQ(Phase::listening(), Phase::listening());
    EXPECT_EQ(Phase::notice("Copied"), Phase::notice("Copied"));
    EXPECT_NE(Phase::notice("Copied"), Phase::notice("Pasted"));
    EXPECT_NE(Phase::notice(""), Phase::hidden());
    EXPECT_NE(Phase::listening(), Phase::transcribing());
    EXPECT_EQ(Phase::notice("Copied").text(), "Copied");
    EXPECT_EQ(Phase::transcribing().text(), "");
}

TEST(HUDModelTest, StartsHiddenAtRest) {
    const HUDModel model;
    EXPECT_EQ(model.phase.value(), Phase::hidden());
    EXPECT_FALSE(model.handsFree.value());
    EXPECT_EQ(model.target, 0);
    EXPECT_EQ(model.smoothed, 0);
    EXPECT_EQ(model.lastFrame, 0);
}

struct LevelCase {
    const char* name;
    float level;
    double target;
};

class LevelMappingTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelMappingTest, MapsTheRootMeanSquareOntoTheBarsReach) {
    EXPECT_NEAR(HUDModel::targetForLevel(GetParam().level), GetParam().target, 1e-6);
}

// The expected targets follow the level in decibels, 20 times its base-10 logarithm, with -55 to
// -12, a span of 43, stretched over 0 to 1. So 0.1 is -20 dB and gives (-20 + 55) / 43, about
// 0.814. Beyond either end the target is clamped; zero and negative levels, which have no finite
// logarithm, give 0.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelMappingTest,
    ::testing::Values(
        LevelCase{"Silence", 0.0f, 0.0},
        LevelCase{"FullScale", 1.0f, 1.0},
        LevelCase{"Minus20dB", 0.1f, 35.0 / 43},
        // Each end of the range, from both sides.
        LevelCase{"Minus55dB", static_cast<float>(std::pow(10.0, -55.0 / 20)), 0.0},
        LevelCase{"JustAboveMinus55dB", static_cast<float>(std::pow(10.0, -54.0 / 20)), 1.0 / 43},
        LevelCase{"Minus12dB", static_cast<float>(std::pow(10.0, -12.0 / 20)), 1.0},
        LevelCase{"JustBelowMinus12dB", static_cast<float>(std::pow(10.0, -13.0 / 20)),
                  42.0 / 43},
        LevelCase{"Floor", 0.000001f, 0.0},
        LevelCase{"Negative", -0.5f, 0.0},
        LevelCase{"AboveFullScale", 4.0f, 1.0},
        LevelCase{"Infinite", std::numeric_limits<float>::infinity(), 1.0},
        // A buffer with a sample that is not a number has a level that is not one either;
        // it draws as silence instead of poisoning the drawn level.
        LevelCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 0.0}),
    [](const ::testing::TestParamInfo<LevelCase>& param) { return param.param.name; });

TEST(HUDModelTest, TakesLevelsOnlyWhileListening) {
    struct Case {
        Phase phase;
        bool taken;
    };
    const std::vector<Case> cases{{Phase::listening(), true},
                                  {Phase::hidden(), false},
                                  {Phase::transcribing(), false},
                                  {Phase::notice("Copied"), false}};
    // Each case gets a new model, so a level taken while listening cannot carry over into a phase
    // that must leave the target at 0.
    for (const auto& entry : cases) {
        HUDModel model;
        model.phase.set(entry.phase);
        model.setLevel(0.1f);
        EXPECT_NEAR(model.target, entry.taken ? 35.0 / 43 : 0.0, 1e-9)
            << "phase case " << static_cast<int>(entry.phase.kind());
    }
}

}  // namespace
}  // namespace talvoro

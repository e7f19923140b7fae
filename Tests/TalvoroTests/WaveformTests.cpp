#include "Talvoro/Waveform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvoro {
namespace {

constexpr HUDSize kWaveformCanvas{66, 20};

struct StepCase {
    const char* name;
    Waveform::Level before;
    double target;
    double t;
    double smoothed;
};

class WaveformStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(WaveformStepTest, MovesTheDrawnLevelTowardItsTarget) {
    const auto& entry = GetParam();
    const auto after = Waveform::step(entry.before, entry.target, entry.t);
    EXPECT_NEAR(after.smoothed, entry.smoothed, 1e-9);
    EXPECT_EQ(after.lastFrame, entry.t);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WaveformStepTest,
    ::testing::Values(
        // The first frame steps 1/60 s: quickly up, slowly down.
        StepCase{"FirstFrameRises", {0, 0}, 1, 5, 0.3},
        StepCase{"FirstFrameFalls", {1, 0}, 0, 5, 1 - 5.0 / 60},
        StepCase{"NextFrameRises", {0.3, 5}, 1, 5 + 1.0 / 60, 0.3 + 0.7 * 0.3},
        StepCase{"AtTheTargetStays", {0.4, 5}, 0.4, 5.05, 0.4},
        // The step grows with the time since the last frame...
        StepCase{"HalfTheCapFalls", {1, 5}, 0, 5.05, 0.75},
        StepCase{"HalfTheCapRises", {0, 5}, 1, 5.05, 0.9},
        StepCase{"TheCapFalls", {1, 5}, 0, 5.1, 0.5},
        // ...up to 0.1 s: after a pause of half a second, falling from 1 goes only half way
        // (uncapped, it would reach 0 at once).
        StepCase{"APauseFallsNoFurtherThanTheCap", {1, 5}, 0, 5.5, 0.5},
        StepCase{"ALongPauseFallsNoFurtherThanTheCap", {1, 5}, 0, 65, 0.5},
        // Rising never overshoots: 0.1 s at rate 18 reaches the target and stops there.
        StepCase{"APauseRisesToTheTarget", {0.2, 5}, 0.8, 5.5, 0.8},
        // A frame time before the last moves nothing.
        StepCase{"TimeGoingBackMovesNothing", {0.4, 5}, 1, 4, 0.4}),
    [](const ::testing::TestParamInfo<StepCase>& param) { return param.param.name; });

TEST(WaveformTest, RisingAndFallingTakeTheirOwnTime) {
    // Sixty frames a second, the level rising to a sound and falling back after it.
    Waveform::Level level;
    double t = 100;
    int framesToRise = 0;
    while (level.smoothed < 0.95) {
        level = Waveform::step(level, 1, t);
        t += 1.0 / 60;
        ++framesToRise;
    }
    int framesToFall = 0;
    while (level.smoothed > 0.05) {
        level = Waveform::step(level, 0, t);
        t += 1.0 / 60;
        ++framesToFall;
    }
    // Rising keeps 0.7 of the distance each frame (1 - 18/60): 0.7^9 < 0.05, so 9 frames
    // reach 0.96. Falling keeps 11/12 of it (1 - 5/60): from 0.96, 34 frames reach 0.05.
    EXPECT_EQ(framesToRise, 9);
    EXPECT_EQ(framesToFall, 34);
}

TEST(WaveformTest, InSilenceTheBarsBreatheBetweenThreeAndFourPointTwo) {
    for (double t = 0; t < 5; t += 0.137) {
        const auto bars = Waveform::shape(t, 0, kWaveformCanvas);
        for (const auto& bar : bars) {
            EXPECT_GE(bar.rect.height, 3);
            EXPECT_LE(bar.rect.height, 4.2 + 1e-9);
        }
    }
    const auto bars = Waveform::shape(1, 0, kWaveformCanvas);
    EXPECT_NEAR(bars[0].rect.height, 4.005277908, 1e-6);
    EXPECT_NEAR(bars[5].rect.height, 3.056540015, 1e-6);
    EXPECT_NEAR(bars[10].rect.height, 4.199364805, 1e-6);
}

TEST(WaveformTest, BarsAreThreeWideSpreadOverTheWidthAndCentredInTheHeight) {
    const auto bars = Waveform::shape(0.4, 0.6, kWaveformCanvas);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_NEAR(bars[i].rect.x, static_cast<double>(i) * 6.3, 1e-9) << i;
        EXPECT_EQ(bars[i].rect.width, 3);
        EXPECT_EQ(bars[i].cornerRadius, 1.5);
        EXPECT_NEAR(bars[i].rect.y * 2 + bars[i].rect.height, kWaveformCanvas.height, 1e-9) << i;
    }
    EXPECT_NEAR(bars.back().rect.maxX(), kWaveformCanvas.width, 1e-9);
}

TEST(WaveformTest, TheMiddleIsBrightestAndTheSidesMatch) {
    const auto bars = Waveform::shape(0, 1, kWaveformCanvas);
    EXPECT_NEAR(bars[5].opacity, 0.95, 1e-9);
    EXPECT_NEAR(bars[0].opacity, 0.590276994, 1e-6);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(bars[i].opacity, bars[10 - i].opacity, 1e-12) << i;
        EXPECT_LT(bars[i].opacity, bars[i + 1].opacity) << i;
    }
}

TEST(WaveformTest, AFullLevelReachesTheHeightOfTheCanvasAtMost) {
    const auto bars = Waveform::shape(0, 1, kWaveformCanvas);
    EXPECT_NEAR(bars[5].rect.height, 14.085502677, 1e-6);
    EXPECT_NEAR(bars[0].rect.height, 4.027063343, 1e-6);
    EXPECT_NEAR(bars[10].rect.height, 3.503480998, 1e-6);
    for (double t = 0; t < 5; t += 0.011) {
        for (const auto& bar : Waveform::shape(t, 1, kWaveformCanvas)) {
            EXPECT_LE(bar.rect.height, kWaveformCanvas.height + 1e-9);
            EXPECT_GE(bar.rect.y, -1e-9);
        }
    }
}

TEST(WaveformTest, AFrameStepsTheModelAndDrawsItsNewLevel) {
    HUDModel model;
    model.target = 1;
    const auto first = Waveform::frame(model, 7, kWaveformCanvas);
    EXPECT_NEAR(model.smoothed, 0.3, 1e-9);
    EXPECT_EQ(model.lastFrame, 7);
    EXPECT_EQ(first, Waveform::shape(7, 0.3, kWaveformCanvas));

    Waveform::frame(model, 9, kWaveformCanvas);
    EXPECT_NEAR(model.smoothed, 1, 1e-9) << "the capped step still reaches a rising target";
    EXPECT_EQ(model.lastFrame, 9);
}

}  // namespace
}  // namespace talvoro

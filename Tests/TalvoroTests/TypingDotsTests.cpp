/*
 * Checks the dots that TypingDots::shape gives for a time and a canvas: exact sizes, places and
 * opacities at chosen times, their bounds through more than two pulses, and the delay that makes
 * the pulse travel from dot to dot.
 */
#include "Talvoro/TypingDots.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvoro {
namespace {

constexpr HUDSize kCanvas{66, 20};

TEST(TypingDotsTest, DrawsThreeDotsOfTheirFrame) {
    struct Expected {
        double t;
        int dot;
        double diameter;
        double x;
        double opacity;
    };
    // At t = 0 the first dot is midway in both ranges: 4.625 between 3.75 and 5.5, and 0.7 between
    // 0.45 and 0.95. Its x is its centre less half its width, 22 - 2.3125 = 19.6875.
    const Expected cases[] = {
        {0, 0, 4.625, 19.6875, 0.7},
        {0, 1, 4.061309524, 30.969345238, 0.538945578},
        {0, 2, 3.762731486, 42.118634257, 0.453637568},
        {0.3, 0, 5.497808113, 19.251095943, 0.949373747},
        {0.3, 2, 4.712354240, 41.643822880, 0.724958354},
    };
    for (const auto& entry : cases) {
        const auto dots = TypingDots::shape(entry.t, kCanvas);
        const auto& dot = dots[static_cast<std::size_t>(entry.dot)];
        EXPECT_NEAR(dot.square.width, entry.diameter, 1e-6) << entry.t << " " << entry.dot;
        EXPECT_EQ(dot.square.height, dot.square.width);
        EXPECT_NEAR(dot.square.x, entry.x, 1e-6) << entry.t << " " << entry.dot;
        EXPECT_NEAR(dot.square.y, (kCanvas.height - entry.diameter) / 2, 1e-6);
        EXPECT_NEAR(dot.opacity, entry.opacity, 1e-6) << entry.t << " " << entry.dot;
    }
}

TEST(TypingDotsTest, PulseAboutFixedCentresWithinTheirRange) {
    for (double t = 0; t < 3; t += 0.013) {
        const auto dots = TypingDots::shape(t, kCanvas);
        for (int k = 0; k < TypingDots::dots; ++k) {
            const auto& dot = dots[static_cast<std::size_t>(k)];
            EXPECT_GE(dot.square.width, 3.75 - 1e-9);
            EXPECT_LE(dot.square.width, 5.5 + 1e-9);
            EXPECT_GE(dot.opacity, 0.45 - 1e-9);
            EXPECT_LE(dot.opacity, 0.95 + 1e-9);
            // The centres are 22, 33 and 44: three slots 5 wide with gaps of 6 take 27 of the 66,
            // and half of the remaining 39 is the 19.5 on the left.
            EXPECT_NEAR(dot.square.midX(), 19.5 + 11 * k + 2.5, 1e-9);
            EXPECT_NEAR(dot.square.y + dot.square.height / 2, 10, 1e-9);
        }
    }
}

TEST(TypingDotsTest, TheWaveRunsFromLeftToRight) {
    // Each dot is at its largest 0.14 s after the one on its left.
    auto largestAt = [](int k) {
        double best = 0;
        double bestT = 0;
        // Covers one pulse of 2π / 5 s. The peaks lie near 0.314, 0.454 and 0.594 s, so none wraps
        // round to the start, and the fine step keeps the measured delay within the tolerance of
        // 0.001 s.
        for (double t = 0; t < 1.2566; t += 0.0005) {
            const double diameter = TypingDots::shape(t, kCanvas)[static_cast<std::size_t>(k)]
                                        .square.width;
            if (diameter > best) {
                best = diameter;
                bestT = t;
            }
        }
        return bestT;
    };
    EXPECT_NEAR(largestAt(1) - largestAt(0), 0.14, 0.001);
    EXPECT_NEAR(largestAt(2) - largestAt(1), 0.14, 0.001);
}

}  // namespace
}  // namespace talvoro

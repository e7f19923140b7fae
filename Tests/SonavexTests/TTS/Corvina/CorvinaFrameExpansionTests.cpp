// Frame counts from predicted durations (ties to even, at least one frame, refusal of values no
// integer holds), the channel-by-channel expansion, and the seeded Gaussian noise.

#include "Sonavex/TTS/Corvina/Pipeline/CorvinaFrameExpansion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Sonavex/TTS/Corvina/CorvinaError.h"

namespace sonavex::tests {
namespace {

using Counts = std::vector<std::int64_t>;

TEST(CorvinaFrameExpansionTest, FrameCountsRoundTiesToEvenWithAtLeastOneFrame) {
    struct Case {
        std::vector<float> durations;
        float speed;
        Counts counts;
    };
    const Case cases[] = {
        {{0.2f, 2.5f, 3.5f}, 1.0f, {1, 2, 4}},
        {{0.2f, 2.5f, 3.5f}, 0.5f, {1, 5, 7}},
        {{0.5f, 1.5f, -7.0f, 0.0f}, 1.0f, {1, 2, 1, 1}},
        {{10.0f, 3.0f}, 2.0f, {5, 2}},
        {{}, 1.0f, {}},
    };
    for (const auto& [durations, speed, counts] : cases) {
        EXPECT_EQ(CorvinaFrameExpansion::frameCounts(durations, speed), counts);
    }
}

TEST(CorvinaFrameExpansionTest, DurationsNoIntegerHoldsArePredictionFailuresNamingDuration) {
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<float> cases[] = {
        {1.0f, std::nanf("")},
        {infinity},
        {-infinity},
        {1e30f},
        // Each fits a 64-bit integer; their sum does not.
        {9e18f, 9e18f},
    };
    for (const auto& durations : cases) {
        try {
            CorvinaFrameExpansion::frameCounts(durations, 1.0f);
            ADD_FAILURE() << "accepted " << durations.front();
        } catch (const CorvinaError& error) {
            EXPECT_EQ(error.errorCase(), CorvinaError::Case::predictionFailed);
            EXPECT_NE(std::string(error.what()).find("duration"), std::string::npos)
                << error.what();
        }
    }
    // A tiny speed makes a finite duration overflow too.
    EXPECT_THROW(CorvinaFrameExpansion::frameCounts(std::vector<float>{5.0f}, 1e-30f),
                 CorvinaError);
}

TEST(CorvinaFrameExpansionTest, ExpandsEachChannelRowByTheCounts) {
    // Two channels of three tokens.
    const std::vector<float> features{1, 2, 3, 10, 20, 30};
    const Counts counts{2, 1, 3};
    EXPECT_EQ(CorvinaFrameExpansion::expand(features, 2, counts),
              (std::vector<float>{1, 1, 2, 3, 3, 3, 10, 10, 20, 30, 30, 30}));
}

}  // namespace
}  // namespace sonavex::tests

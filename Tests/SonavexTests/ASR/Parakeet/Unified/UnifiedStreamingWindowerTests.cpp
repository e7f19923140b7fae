// Window planning of the unified streaming recognizer: the worked examples of the 2,080 ms
// layout, the final flush, and the window sequence of every published layout.

#include "Sonavex/ASR/Parakeet/Unified/UnifiedStreamingWindower.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "SonavexTests/ASR/Parakeet/Unified/UnifiedHarness.h"

namespace {

using sonavex::UnifiedConfig;
using sonavex::UnifiedStreamingWindower;
using Plan = UnifiedStreamingWindower::Plan;

using unifiedtest::layout;

TEST(UnifiedStreamingWindowerTest, The2080msLayoutPlansItsFirstWindowsAndThenSlides) {
    UnifiedStreamingWindower windower{.config = layout(13, 13)};
    EXPECT_EQ(windower.nextWindow(33279, false), std::nullopt);
    EXPECT_EQ(windower.nextWindow(33280, false), (Plan{0, 33280, 0, 13}));
    EXPECT_EQ(windower.nextWindow(49919, false), std::nullopt);
    EXPECT_EQ(windower.nextWindow(49920, false), (Plan{0, 49920, 0, 13}));
    // The planned end reaches 133,120 after five more windows: the start has moved on.
    std::optional<Plan> plan;
    for (int window = 0; window < 5; ++window) {
        plan = windower.nextWindow(200000, false);
    }
    EXPECT_EQ(plan, (Plan{10240, 133120, 8, 13}));
    EXPECT_EQ(windower.nextWindow(200000, false), (Plan{26880, 149760, 21, 13}));
    EXPECT_FALSE(windower.finalFlushEmitted);
}

TEST(UnifiedStreamingWindowerTest, TheFinalWindowEndsAtTheLastSampleWithoutLookAhead) {
    UnifiedStreamingWindower windower{.config = layout(13, 13)};
    ASSERT_TRUE(windower.nextWindow(40000, false));
    EXPECT_EQ(windower.nextWindow(40000, true), (Plan{0, 40000, 0, 0}));
    EXPECT_TRUE(windower.finalFlushEmitted);
    EXPECT_EQ(windower.nextWindow(40000, true), std::nullopt);
    EXPECT_EQ(windower.nextWindow(90000, false), std::nullopt);

    // Nothing new since the last window: one more window ending at the same sample.
    UnifiedStreamingWindower caughtUp{.config = layout(13, 13)};
    ASSERT_TRUE(caughtUp.nextWindow(33280, false));
    EXPECT_EQ(caughtUp.nextWindow(33280, true), (Plan{0, 33280, 0, 0}));
    EXPECT_EQ(caughtUp.nextWindow(33280, true), std::nullopt);

    // An empty stream has no window at all.
    UnifiedStreamingWindower empty{.config = layout(13, 13)};
    EXPECT_EQ(empty.nextWindow(0, true), std::nullopt);
    EXPECT_FALSE(empty.finalFlushEmitted);

    // A final end off the frame grid: the start is rounded up to the next frame.
    UnifiedStreamingWindower late{.config = layout(13, 13)};
    while (late.nextWindow(300001, false)) {
    }
    const auto last = late.nextWindow(300001, true);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->endSample, 300001);
    EXPECT_EQ(last->startSample, 177920);  // 300001 - 122880 = 177121, rounded up
    EXPECT_EQ(last->startFrame, 139);
    EXPECT_LT(last->endSample - last->startSample, 122880);
}

TEST(UnifiedStreamingWindowerTest, EveryLayoutAdvancesByItsChunkAndReachesBackOneWindow) {
    for (const auto& config : {layout(13, 13), layout(7, 7), layout(2, 2), layout(7, 1)}) {
        SCOPED_TRACE(config.contextSuffix());
        UnifiedStreamingWindower windower{.config = config};
        const std::int64_t total = 40 * 16000;
        std::vector<Plan> plans;
        while (const auto plan = windower.nextWindow(total, false)) {
            plans.push_back(*plan);
        }
        ASSERT_GT(plans.size(), 2u);
        EXPECT_EQ(plans.front(),
                  (Plan{0, config.chunkSamples() + config.rightSamples(), 0, config.rightFrames}));
        for (std::size_t i = 1; i < plans.size(); ++i) {
            EXPECT_EQ(plans[i].endSample - plans[i - 1].endSample, config.chunkSamples());
            EXPECT_EQ(plans[i].startSample,
                      std::max<std::int64_t>(0, plans[i].endSample - config.windowSamples()));
            EXPECT_EQ(plans[i].startFrame * config.frameSamples, plans[i].startSample);
        }
        EXPECT_LE(total - plans.back().endSample, config.chunkSamples());
        const auto final = windower.nextWindow(total, true);
        ASSERT_TRUE(final);
        EXPECT_EQ(final->endSample, total);
        EXPECT_EQ(final->rightContextFrames, 0);
    }
}

}  // namespace

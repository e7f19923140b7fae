#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowPlanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using sonavex::SlidingWindowAsrConfig;
using sonavex::SlidingWindowPlanner;
using Window = SlidingWindowPlanner::Window;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::int64_t second = 16000;

// Every window of a stream of `total` samples that arrive in pieces of `piece` samples, as the
// recognizer meets them: regular windows while the audio arrives, then the flush. The retained
// samples are checked against the planner's trim position all along.
std::vector<Window> plan(const SlidingWindowPlanner& planner, std::int64_t total,
                         std::int64_t piece) {
    std::vector<Window> windows;
    std::int64_t received = 0;
    std::int64_t centerStart = 0;
    std::int64_t retainedFrom = 0;
    const auto take = [&](const Window& window) {
        EXPECT_GE(window.start, retainedFrom) << "a window reaches before the retained samples";
        windows.push_back(window);
        centerStart = window.nextCenterStart;
        retainedFrom = std::max(retainedFrom, planner.keepFrom(centerStart));
    };
    while (received < total) {
        // With every due window taken, the next waits for exactly the samples that make it due.
        const std::int64_t awaited = planner.samplesUntilRegularWindow(centerStart, received);
        EXPECT_GT(awaited, 0);
        EXPECT_FALSE(planner.regularWindow(centerStart, received + awaited - 1));
        EXPECT_TRUE(planner.regularWindow(centerStart, received + awaited));
        received = std::min(total, received + piece);
        while (const auto window = planner.regularWindow(centerStart, received)) {
            take(*window);
        }
    }
    while (const auto window = planner.flushWindow(centerStart, received)) {
        take(*window);
    }
    return windows;
}

TEST(SlidingWindowPlannerTest, WindowsOfTheDefaultPresetOverStreamsOfSeveralLengths) {
    const SlidingWindowPlanner planner(SlidingWindowAsrConfig{});
    struct Case {
        std::int64_t total;
        std::vector<Window> windows;
    };
    const Case cases[] = {
        {0, {}},
        {5 * second, {{0, 5 * second, true, 5 * second}}},
        {11 * second, {{0, 11 * second, true, 11 * second}}},
        // The last window reaches back a whole chunk and the left context.
        {12 * second, {{0, 11 * second, false, 11 * second}, {0, 12 * second, true, 12 * second}}},
        {13 * second, {{0, 13 * second, false, 11 * second}, {0, 13 * second, true, 13 * second}}},
        {30 * second,
         {{0, 13 * second, false, 11 * second},
          {9 * second, 24 * second, false, 22 * second},
          {17 * second, 30 * second, true, 30 * second}}},
        {35 * second,
         {{0, 13 * second, false, 11 * second},
          {9 * second, 24 * second, false, 22 * second},
          {20 * second, 35 * second, false, 33 * second},
          {22 * second, 35 * second, true, 35 * second}}},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(plan(planner, c.total, 320), ElementsAreArray(c.windows)) << c.total;
        // One huge buffer plans the same windows as many small ones.
        EXPECT_THAT(plan(planner, c.total, c.total + 1), ElementsAreArray(c.windows)) << c.total;
    }
}

TEST(SlidingWindowPlannerTest, ARegularWindowWaitsForItsRightContext) {
    const SlidingWindowPlanner planner(SlidingWindowAsrConfig{});
    EXPECT_EQ(planner.regularWindow(0, 13 * second - 1), std::nullopt);
    EXPECT_EQ(planner.regularWindow(0, 13 * second), (Window{0, 13 * second, false, 11 * second}));
    EXPECT_EQ(planner.regularWindow(11 * second, 24 * second - 1), std::nullopt);
    EXPECT_EQ(planner.regularWindow(11 * second, 24 * second),
              (Window{9 * second, 24 * second, false, 22 * second}));
}

TEST(SlidingWindowPlannerTest, GeometryTruncatesEachDurationAndTrimKeepsTheLastWindowsStart) {
    SlidingWindowAsrConfig config;
    config.chunkSeconds = 1.00003;
    config.leftContextSeconds = 0.5;
    config.rightContextSeconds = 0.00003;
    const SlidingWindowPlanner planner(config);
    EXPECT_EQ(planner.chunkSamples(), 16000);
    EXPECT_EQ(planner.leftContextSamples(), 8000);
    EXPECT_EQ(planner.rightContextSamples(), 0);

    EXPECT_EQ(planner.keepFrom(16000), 0);
    EXPECT_EQ(planner.keepFrom(48000), 24000);
    EXPECT_EQ(planner.regularWindow(32000, 48000), (Window{24000, 48000, false, 48000}));
}

TEST(SlidingWindowPlannerTest, FramesMoveByTheWindowsWholeEncoderFrames) {
    EXPECT_EQ(SlidingWindowPlanner::frameOffset(0), 0);
    EXPECT_EQ(SlidingWindowPlanner::frameOffset(1279), 0);
    EXPECT_EQ(SlidingWindowPlanner::frameOffset(9 * second), 112);  // 112.5 truncated
    EXPECT_THAT(SlidingWindowPlanner::applyGlobalFrameOffset({0, 3, 40}, 9 * second),
                ElementsAre(112, 115, 152));
    EXPECT_THAT(SlidingWindowPlanner::applyGlobalFrameOffset({0, 3}, 1000), ElementsAre(0, 3));
    EXPECT_THAT(SlidingWindowPlanner::applyGlobalFrameOffset({}, 9 * second), ElementsAre());
}

TEST(SlidingWindowPlannerTest, AWindowContinuesTheEarlierTokensOfOneModelInputBeforeIt) {
    // A window starting 30 s in (frame 375) continues the tokens from frame 188 on (15 s, 187.5
    // frames, before it), tokens without a frame among them, and never fewer than the last 16.
    std::vector<int> frames;
    for (int frame = 0; frame < 360; frame += 6) {
        frames.push_back(frame);
    }
    const auto first = SlidingWindowPlanner::firstContinuedToken(frames, 30 * second);
    EXPECT_EQ(frames[first], 192);
    EXPECT_EQ(frames[first - 1], 186);

    frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(first), -1);
    EXPECT_EQ(SlidingWindowPlanner::firstContinuedToken(frames, 30 * second), first);

    const std::vector<int> longAgo(40, 3);
    EXPECT_EQ(SlidingWindowPlanner::firstContinuedToken(longAgo, 600 * second), 24u);
    const std::vector<int> few = {1, 2, 3};
    EXPECT_EQ(SlidingWindowPlanner::firstContinuedToken(few, 600 * second), 0u);
    EXPECT_EQ(SlidingWindowPlanner::firstContinuedToken({}, 0), 0u);
}

}  // namespace

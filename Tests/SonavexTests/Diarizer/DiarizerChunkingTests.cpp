// The pure steps of the streaming diarizer: the chunk plan, the masks and activities of a
// window's local speakers, and the turns made of their frames.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/Core/ChunkPlan.h"
#include "Sonavex/Diarizer/Core/SpeakerMasks.h"
#include "Sonavex/Diarizer/Core/TimedSegmentBuilder.h"
#include "Sonavex/Shared/DiarizerError.h"

using sonavex::ChunkPlan;
using sonavex::DecodedSegmentation;
using sonavex::DiarizerConfig;
using sonavex::DiarizerError;

namespace {

// Seconds per segmentation frame: 270 samples at 16 kHz. One second is about 59.26 frames, so a
// run of 59 frames (0.995625 s) misses a one-second minimum while a run of 60 (1.0125 s) meets it.
constexpr double step = 0.016875;

// F frames with the given speakers active over [from, to).
struct Activity {
    int speaker;
    int from;
    int to;
};
// The values lie frame by frame with three speakers each, so speaker s of frame f sits at f * 3 +
// s. Activities may overlap freely, since each one writes 1 instead of adding. The caller must
// keep `to` within `frames` and `speaker` within 0 to 2.
DecodedSegmentation segmentationOf(int frames, const std::vector<Activity>& activities) {
    DecodedSegmentation segmentation;
    segmentation.values.assign(static_cast<std::size_t>(frames) * 3, 0.0f);
    for (const auto& activity : activities) {
        for (int f = activity.from; f < activity.to; ++f) {
            segmentation.values[static_cast<std::size_t>(f * 3 + activity.speaker)] = 1.0f;
        }
    }
    return segmentation;
}

// Only one element is non-zero, so the Euclidean norm is exactly `norm` and a test can choose the
// quality factor directly.
std::vector<float> embeddingOfNorm(float norm) {
    std::vector<float> embedding(256, 0.0f);
    embedding[0] = norm;
    return embedding;
}

}  // namespace

TEST(ChunkPlanTest, WholeSecondsTimesTheRate) {
    struct Case {
        float duration;
        float overlap;
        std::int64_t rate;
        std::int64_t chunk;
        std::int64_t step;
    };
    // Durations are rounded to whole seconds, halves upwards, before they are multiplied by the
    // rate. For 9.4 s with an overlap of 2.5 s that means 9 s and 3 s: a chunk of 144000 samples,
    // an overlap of 48000 and a step of 96000. An overlap of 0.4 s rounds to none, one of 0.5 s to
    // a full second.
    const Case cases[] = {
        {10, 0, 16000, 160000, 160000},     {10, 0.5f, 16000, 160000, 144000},
        {10, 0.4f, 16000, 160000, 160000},  {9.5f, 0, 16000, 160000, 160000},
        {9.4f, 2.5f, 16000, 144000, 96000}, {10, 0, 8000, 80000, 80000},
        {1, 0, 16000, 16000, 16000},
    };
    for (const auto& c : cases) {
        DiarizerConfig config;
        config.chunkDuration = c.duration;
        config.chunkOverlap = c.overlap;
        const auto plan = ChunkPlan::of(config, c.rate, 160000);
        EXPECT_EQ(plan.chunkSize, c.chunk) << c.duration << " " << c.overlap;
        EXPECT_EQ(plan.step, c.step) << c.duration << " " << c.overlap;
        EXPECT_EQ(plan.overlap, c.chunk - c.step);
    }
    const auto plan = ChunkPlan::of(DiarizerConfig{}, 16000, 160000);
    // The default plan steps by 160000 samples, so the chunk at 0 leaves 160000 / 400000 = 0.4
    // done. The chunk at 320000 would reach 480000, past the end, and is capped at 1.
    EXPECT_EQ(plan.progressAfter(0, 400000), 0.4);
    EXPECT_EQ(plan.progressAfter(320000, 400000), 1.0);
}

TEST(ChunkPlanTest, PlansThatCannotWorkAreRefusedNamingWhy) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float duration;
        float overlap;
        std::int64_t rate;
        std::string message;
    };
    // Several rows need a check of their own. NaN compares false with everything, so a range test
    // would let it through. A negative overlap makes the step longer than the chunk, so it does
    // move forward. A chunk of 3e38 s is finite, but its sample count fits no 64-bit integer, so
    // its size has to be judged before any conversion. The messages quote the configured values,
    // not the rounded ones: 0.4 s is reported although it rounds to 0.
    const Case cases[] = {
        {10, 0, 0, "Sample rate 0 is not positive"},
        {10, 0, -16000, "Sample rate -16000 is not positive"},
        {std::nanf(""), 0, 16000, "Chunk duration nan and overlap 0.0 must be finite"},
        {10, inf, 16000, "Chunk duration 10.0 and overlap inf must be finite"},
        {0.4f, 0, 16000, "Chunks of 0.4 s with an overlap of 0.0 s never move forward"},
        {10, 10, 16000, "Chunks of 10.0 s with an overlap of 10.0 s never move forward"},
        {5, 7, 16000, "Chunks of 5.0 s with an overlap of 7.0 s never move forward"},
        {10, -1, 16000, "Chunk overlap -1.0 s is negative"},
        {12, 0, 16000,
         "Chunks of 12.0 s at 16000 Hz are longer than the segmentation window of 160000 samples"},
        {10, 0, 32000,
         "Chunks of 10.0 s at 32000 Hz are longer than the segmentation window of 160000 samples"},
        {3e38f, 0, 16000,
         "Chunks of 3e+38 s at 16000 Hz are longer than the segmentation window of 160000 "
         "samples"},
    };
    for (const auto& c : cases) {
        DiarizerConfig config;
        config.chunkDuration = c.duration;
        config.chunkOverlap = c.overlap;
        try {
            ChunkPlan::of(config, c.rate, 160000);
            // A non-fatal failure, so the remaining rows still run when one plan is accepted.
            ADD_FAILURE() << "planned " << c.message;
        } catch (const DiarizerError& error) {
            EXPECT_EQ(error.errorCase(), DiarizerError::Case::processingFailed);
            EXPECT_EQ(error.detail(), c.message);
        }
    }
}

TEST(SpeakerMasksTest, OverlappedFramesFeedNoMaskButCountAsActivity) {
    // Frames 0 and 1 belong to speaker 0 alone, frame 2 is shared by two speakers, frame 3 by all
    // three, frame 4 is speaker 1 alone and frame 5 is silent.
    const auto segmentation = segmentationOf(6, {{0, 0, 4}, {1, 2, 5}, {2, 3, 4}});
    std::vector<std::vector<float>> masks;
    sonavex::fillSpeakerMasks(segmentation, masks);
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_EQ(masks[0], (std::vector<float>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(masks[1], (std::vector<float>{0, 0, 0, 0, 1, 0}));
    // Speaker 2 speaks only in the shared frame 3, so the mask stays empty while the activity is
    // still 1.
    EXPECT_EQ(masks[2], (std::vector<float>{0, 0, 0, 0, 0, 0}));
    EXPECT_THAT(sonavex::speakerActivities(segmentation), ::testing::ElementsAre(4, 3, 1));
}

TEST(TimedSegmentsTest, RunsBecomeTurnsOfAssignedSpeakersLongEnough) {
    // Speaker 0: runs of 59, 60 and 81 frames (200 in all); speaker 1: a run to the last frame;
    // speaker 2: active exactly as often as the minimum, but unassigned.
    const auto segmentation =
        segmentationOf(589, {{0, 0, 59}, {0, 100, 160}, {0, 200, 281}, {1, 389, 589}, {2, 0, 10}});
    sonavex::ChunkSpeakers speakers;
    speakers.embeddings = {embeddingOfNorm(20), embeddingOfNorm(5), embeddingOfNorm(50)};
    speakers.speakerIds = {"4", "7", ""};
    speakers.activities = sonavex::speakerActivities(segmentation);

    // The window starts at 100 s, a speaker needs an activity of 10 frames and a turn must last 1
    // s.
    const auto turns =
        sonavex::createTimedSegments(segmentation, {.start = 100}, speakers, 10, 1.0f);

    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[0].speakerId, "4");
    EXPECT_EQ(turns[0].startTimeSeconds, static_cast<float>(100 + 100 * step));
    EXPECT_EQ(turns[0].endTimeSeconds, static_cast<float>(100 + 160 * step));
    // The quality divides the speaker's activity over the whole window, not over the run, by the
    // run's frames: 200 / 60 here. It can therefore exceed 1 when a speaker has several runs. A
    // norm of 20 leaves it unscaled.
    EXPECT_FLOAT_EQ(turns[0].qualityScore, 200.0f / 60);
    EXPECT_EQ(turns[0].embedding, embeddingOfNorm(20));
    EXPECT_EQ(turns[1].startTimeSeconds, static_cast<float>(100 + 200 * step));
    EXPECT_FLOAT_EQ(turns[1].qualityScore, 200.0f / 81);
    // A run to the last frame ends at F × step; norm 5 halves the quality.
    EXPECT_EQ(turns[2].speakerId, "7");
    EXPECT_EQ(turns[2].endTimeSeconds, static_cast<float>(100 + 589 * step));
    EXPECT_FLOAT_EQ(turns[2].qualityScore, 0.5f);

    // Below the minimum activity nothing is made, even of an assigned speaker.
    speakers.speakerIds = {"4", "7", "9"};
    speakers.activities[2] = 9.5f;
    // With a minimum of 0.1 s all three runs of speaker 0 count, and speaker 1 adds one, which
    // makes four. The 10 frames of speaker 2 last 0.16875 s, long enough, so only the activity of
    // 9.5 keeps them out.
    EXPECT_EQ(sonavex::createTimedSegments(segmentation, {.start = 100}, speakers, 10, 0.1f).size(),
              4u);
}

TEST(TimedSegmentsTest, TurnsAreSortedByStartKeepingSlotOrderOnTies) {
    // The activities are listed out of slot order on purpose: the matrix keeps no trace of that
    // order, so ties can be settled by slot alone.
    const auto segmentation = segmentationOf(200, {{2, 0, 100}, {0, 120, 200}, {1, 0, 70}});
    sonavex::ChunkSpeakers speakers;
    speakers.embeddings = {embeddingOfNorm(20), embeddingOfNorm(20), embeddingOfNorm(20)};
    speakers.speakerIds = {"a", "b", "c"};
    speakers.activities = sonavex::speakerActivities(segmentation);
    const auto turns = sonavex::createTimedSegments(segmentation, {}, speakers, 10, 1.0f);
    std::vector<std::string> order;
    for (const auto& turn : turns) {
        order.push_back(turn.speakerId);
    }
    // Slots 1 and 2 both start at frame 0, so the lower slot comes first. Slot 0 starts at frame
    // 120 and comes last, which shows that the start outranks the slot.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
    // Frames shared with another speaker still count as active for each of them.
    EXPECT_EQ(turns[0].endTimeSeconds, static_cast<float>(70 * step));
}

// The timeline's segmenter over hand-made probabilities: worked examples, each branch of the
// walk, pads, logits, several slots, and the property that finalized segments do not depend on
// how the frames are cut into chunks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Sonavex/Diarizer/DiarizerTimeline.h"
#include "Sonavex/Diarizer/TimelineSegmenter.h"

using sonavex::DiarizerActivityType;
using sonavex::DiarizerTimeline;
using sonavex::DiarizerTimelineConfig;
using sonavex::DiarizerTimelineSegmentScratch;

namespace {

struct Emitted {
    std::int64_t slot;
    std::int64_t start;
    std::int64_t end;
    float activity;
    bool finalized;

    bool operator==(const Emitted& other) const {
        return slot == other.slot && start == other.start && end == other.end &&
               finalized == other.finalized && std::fabs(activity - other.activity) < 1e-6f;
    }
};

void PrintTo(const Emitted& e, std::ostream* out) {
    *out << "slot " << e.slot << " [" << e.start << ", " << e.end << ") " << e.activity
         << (e.finalized ? " finalized" : " tentative");
}

class Collector final : public sonavex::TimelineSegmentSink {
  public:
    void emit(std::int64_t slot, std::int64_t start, std::int64_t end, float sum,
              std::int64_t count, bool finalized) override {
        emitted.push_back(
            {slot, start, end, count < 1 ? 0 : sum / static_cast<float>(count), finalized});
    }
    std::vector<Emitted> emitted;
};

DiarizerTimelineConfig oneSlot(std::int64_t minFramesOn = 0, std::int64_t minFramesOff = 0,
                               std::int64_t onsetPad = 0, std::int64_t offsetPad = 0) {
    return DiarizerTimelineConfig::frames(1, 0.08f, 0.5f, 0.5f, onsetPad, offsetPad, minFramesOn,
                                          minFramesOff, DiarizerActivityType::sigmoids,
                                          std::nullopt, true);
}

// One pass over one slot's values from a scratch.
struct Pass {
    std::vector<Emitted> emitted;
    DiarizerTimelineSegmentScratch scratch;
};
Pass run(const DiarizerTimelineConfig& config, const std::vector<float>& values, bool finalized,
         std::int64_t base = 0, DiarizerTimelineSegmentScratch scratch = {}, bool trailing = true) {
    Collector collector;
    const auto after =
        sonavex::segmentSlot(config, scratch, values, 0, base, finalized, trailing, collector);
    return {collector.emitted, after};
}

// A slot's segments of one kind; none when the slot has no speaker.
std::vector<sonavex::DiarizerSegment> segmentsOf(const DiarizerTimeline& timeline,
                                                 std::int64_t slot, bool finalized) {
    const auto speakers = timeline.speakers();
    const auto found = speakers.find(slot);
    if (found == speakers.end()) {
        return {};
    }
    return finalized ? found->second->finalizedSegments() : found->second->tentativeSegments();
}

}  // namespace

TEST(TimelineSegmenterTest, ThePartsExamples) {
    const std::vector<float> values = {0.1f, 0.9f, 0.8f, 0.2f, 0.9f, 0.1f};
    EXPECT_THAT(
        run(oneSlot(), values, true).emitted,
        ::testing::ElementsAre(Emitted{0, 1, 3, 0.85f, true}, Emitted{0, 4, 5, 0.9f, true}));

    // Merged across a gap of one frame, and too close to the block's end to finalize.
    const auto merged = run(oneSlot(0, 1), values, true);
    EXPECT_TRUE(merged.emitted.empty());
    EXPECT_TRUE(merged.scratch.hasSegment);
    EXPECT_EQ(run(oneSlot(0, 1), {}, false, 6, merged.scratch).emitted,
              (std::vector<Emitted>{{0, 1, 5, 2.6f / 3, false}}));

    // A trailing run of the tentative frames, unless shorter than minFramesOn.
    EXPECT_EQ(run(oneSlot(), {0.9f, 0.9f}, false, 6).emitted,
              (std::vector<Emitted>{{0, 6, 8, 0.9f, false}}));
    EXPECT_TRUE(run(oneSlot(3), {0.9f, 0.9f}, false, 6).emitted.empty());
}

TEST(TimelineSegmenterTest, ThresholdsAreStrictForOnsetsAndNaNNeverSpeaks) {
    struct Case {
        const char* name;
        std::vector<float> values;
        std::vector<Emitted> emitted;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {"at the onset threshold", {0.5f, 0.5f, 0.1f, 0.1f}, {}},
        {"at the offset threshold", {0.6f, 0.5f, 0.5f, 0.1f, 0.1f}, {{0, 0, 3, 0.5333333f, true}}},
        {"NaN ends a run",
         {0.6f, nan, 0.6f, 0.1f, 0.1f},
         {{0, 0, 1, 0.6f, true}, {0, 2, 3, 0.6f, true}}},
        {"NaN starts none", {nan, nan, 0.1f}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(oneSlot(), c.values, true).emitted, c.emitted) << c.name;
    }
}

TEST(TimelineSegmenterTest, ShortRunsDropOrGiveBackThePendingSegment) {
    // A run of 2 frames with minFramesOn 3 leaves nothing.
    const auto alone = run(oneSlot(3), {0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, true);
    EXPECT_TRUE(alone.emitted.empty());
    EXPECT_FALSE(alone.scratch.hasSegment);
    // Merged into a pending segment of 4 frames, the same short run gives it back unchanged.
    const auto merged = run(
        oneSlot(3, 2),
        {0.9f, 0.9f, 0.9f, 0.9f, 0.1f, 0.1f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, true);
    EXPECT_EQ(merged.emitted, (std::vector<Emitted>{{0, 0, 4, 0.9f, true}}));
    // Merged and long enough: one segment whose activity leaves out the gap.
    const auto joined = run(oneSlot(0, 2), {0.9f, 0.6f, 0.1f, 0.6f, 0.1f, 0.1f, 0.1f, 0.1f}, true);
    EXPECT_EQ(joined.emitted, (std::vector<Emitted>{{0, 0, 4, 0.7f, true}}));
}

TEST(TimelineSegmenterTest, PadsWidenSegmentsWithoutClampingAndDelayFinalizing) {
    // An onset at frame 0 with two pad frames starts at −2; the offset pad adds one frame.
    const auto padded = run(oneSlot(0, 0, 2, 1), {0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, true);
    EXPECT_EQ(padded.emitted, (std::vector<Emitted>{{0, -2, 3, 0.9f, true}}));
    // Ending at 3, not before the block's end at 7 less minFramesOff and the pads (3 + 3): still
    // pending.
    const auto config = oneSlot(0, 3, 2, 1);
    const auto pending = run(config, {0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, true);
    EXPECT_TRUE(pending.emitted.empty());
    EXPECT_TRUE(pending.scratch.hasSegment);
    // The next block's onset at frame 8 starts at 6, within the gap: one segment.
    const auto next = run(config, {0.1f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f},
                          true, 7, pending.scratch);
    EXPECT_EQ(next.emitted, (std::vector<Emitted>{{0, -2, 10, 0.9f, true}}));
}

TEST(TimelineSegmenterTest, TheTentativePassShowsWhatIsPendingOrOpenWithoutSavingIt) {
    const auto config = oneSlot(2, 3);
    // Pending [0, 3) and an open run from 5 merged into it (5 ≤ 3 + 3).
    const auto state = run(config, {0.9f, 0.9f, 0.9f, 0.1f, 0.1f, 0.9f}, true).scratch;
    ASSERT_TRUE(state.speaking);
    // The open run is one frame so far: too short to show, so the pending part alone shows.
    EXPECT_EQ(run(config, {}, false, 6, state).emitted,
              (std::vector<Emitted>{{0, 0, 3, 0.9f, false}}));
    // Two frames more and it shows in full; without trailing segments nothing shows.
    EXPECT_EQ(run(config, {0.7f}, false, 6, state).emitted,
              (std::vector<Emitted>{{0, 0, 7, 4.3f / 5, false}}));
    EXPECT_TRUE(run(config, {0.7f}, false, 6, state, false).emitted.empty());
    // A tentative pass returns its walk, which the timeline drops.
    EXPECT_FALSE(run(config, {0.1f}, false, 6, state).scratch.speaking);
}

TEST(TimelineSegmenterTest, LogitsAverageLogOddsOverCountedFrames) {
    auto config = oneSlot();
    config.activityType = DiarizerActivityType::logits;
    const auto emitted = run(config, {0.9f, 0.8f, 0.1f, 0.1f}, true).emitted;
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_NEAR(emitted[0].activity, (std::log(9.0f) + std::log(4.0f)) / 2, 1e-5f);
}

TEST(TimelineSegmenterTest, SlotsEmitInOrderAndEachWalksItsOwnColumn) {
    auto config = oneSlot();
    config.numSpeakers = 2;
    DiarizerTimeline timeline(config);
    // Frame-major: slot 0 speaks in frames 2-3, slot 1 in frames 0-1 and 4.
    const auto update = timeline.addPredictions(
        {0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f}, {});
    std::vector<std::pair<std::int64_t, std::int64_t>> order;
    for (const auto& segment : update.finalizedSegments) {
        order.emplace_back(segment.speakerIndex, segment.startFrame);
    }
    EXPECT_THAT(order, ::testing::ElementsAre(std::pair<std::int64_t, std::int64_t>{0, 2},
                                              std::pair<std::int64_t, std::int64_t>{1, 0},
                                              std::pair<std::int64_t, std::int64_t>{1, 4}));
}

TEST(TimelineSegmenterTest, AnySplitIntoChunksGivesTheSameSegments) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> probability(0.0f, 1.0f);
    for (int trial = 0; trial < 40; ++trial) {
        auto config = DiarizerTimelineConfig::frames(
            2, 0.08f, 0.6f, 0.4f, trial % 3, (trial / 3) % 3, trial % 4, (trial / 2) % 5,
            trial % 2 == 0 ? DiarizerActivityType::sigmoids : DiarizerActivityType::logits,
            std::nullopt, true);
        std::vector<float> frames(2 * 200);
        for (float& value : frames) {
            value = probability(random) < 0.5f ? probability(random) * 0.3f
                                               : 0.7f + probability(random) * 0.3f;
        }
        std::vector<float> tentative(2 * 12);
        for (float& value : tentative) {
            value = probability(random);
        }

        DiarizerTimeline whole(config);
        whole.addPredictions(frames, tentative);

        DiarizerTimeline split(config);
        std::size_t at = 0;
        while (at < frames.size()) {
            const std::size_t length =
                std::min<std::size_t>(2 * (1 + random() % 17), frames.size() - at);
            const bool last = at + length == frames.size();
            std::vector<float> noise(2 * (random() % 5));
            for (float& value : noise) {
                value = probability(random);
            }
            split.addPredictions({frames.begin() + static_cast<std::ptrdiff_t>(at),
                                  frames.begin() + static_cast<std::ptrdiff_t>(at + length)},
                                 last ? tentative : noise);
            at += length;
        }

        for (std::int64_t slot = 0; slot < 2; ++slot) {
            for (const bool finalized : {true, false}) {
                const auto a = segmentsOf(whole, slot, finalized);
                const auto b = segmentsOf(split, slot, finalized);
                ASSERT_EQ(a, b) << "trial " << trial << " slot " << slot;
                for (std::size_t i = 0; i < a.size(); ++i) {
                    EXPECT_EQ(a[i].activity, b[i].activity) << trial;
                    EXPECT_EQ(a[i].isFinalized, finalized);
                }
            }
        }
    }
}

// The diarization timeline over hand-made probabilities: refused counts, trimming, queries,
// finalizing, resets, rebuilds, snapshots and rollback, the speaker slots, and threads calling
// it at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Sonavex/Diarizer/DiarizerTimeline.h"

using sonavex::DiarizerActivityType;
using sonavex::DiarizerChunkResult;
using sonavex::DiarizerSegment;
using sonavex::DiarizerSpeaker;
using sonavex::DiarizerTimeline;
using sonavex::DiarizerTimelineConfig;
using sonavex::DiarizerTimelineError;

namespace {

// Speech starts and ends at 0.5, and the pads and minimum lengths are zero unless minFramesOff is
// given. A segment therefore covers exactly the frames whose value is high, which lets the tests
// work out frame numbers by hand. With maxStoredFrames left empty nothing is trimmed.
DiarizerTimelineConfig slotConfig(std::int64_t count,
                                  std::optional<std::int64_t> maxStoredFrames = {},
                                  std::int64_t minFramesOff = 0, bool storeSegments = true) {
    return DiarizerTimelineConfig::frames(count, 0.08f, 0.5f, 0.5f, 0, 0, 0, minFramesOff,
                                          DiarizerActivityType::sigmoids, maxStoredFrames,
                                          storeSegments);
}

// `frames` frames of `count` slots, each slot's value taken from `perSlot` (the same every frame).
std::vector<float> frames(std::int64_t frameCount, const std::vector<float>& perSlot) {
    std::vector<float> values;
    for (std::int64_t frame = 0; frame < frameCount; ++frame) {
        // Values lie frame by frame with the slots side by side, so slot s of frame f is at f *
        // count + s.
        values.insert(values.end(), perSlot.begin(), perSlot.end());
    }
    return values;
}

// A half-open range of frames: [1, 3) covers frames 1 and 2.
struct Span {
    std::int64_t start;
    std::int64_t end;
    bool operator==(const Span&) const = default;
};

void PrintTo(const Span& span, std::ostream* out) {
    *out << "[" << span.start << ", " << span.end << ")";
}

// Keeps the frame ranges and drops the slot, so tests that care about the slot check speakerIndex
// themselves.
std::vector<Span> spans(const std::vector<DiarizerSegment>& segments) {
    std::vector<Span> result;
    for (const auto& segment : segments) {
        result.push_back({segment.startFrame, segment.endFrame});
    }
    return result;
}

// Gives null for a slot without a speaker, which lets a test assert its absence. The map is held
// in a local so that the lookup and end() refer to the same one.
std::shared_ptr<DiarizerSpeaker> speakerIn(const DiarizerTimeline& timeline, std::int64_t slot) {
    const auto speakers = timeline.speakers();
    const auto found = speakers.find(slot);
    return found == speakers.end() ? nullptr : found->second;
}

}  // namespace

TEST(DiarizerTimelineTest, MisalignedCountsAreRefusedAndChangeNothing) {
    DiarizerTimeline timeline(slotConfig(4));
    // Slot 0 speaks in two finalized frames and one tentative frame, so each refusal below has
    // stored values and an open segment it could damage.
    timeline.addPredictions(frames(2, {0.9f, 0.1f, 0.1f, 0.1f}), frames(1, {0.9f, 0, 0, 0}));
    const auto before = timeline.takeSnapshot();
    const auto tentativeBefore = speakerIn(timeline, 0)->tentativeSegments();

    try {
        // Both lists are misaligned, and the finalized one is the one reported. The error is
        // caught by hand because its count and number of speakers are checked too.
        timeline.addPredictions(std::vector<float>(7, 0.9f), std::vector<float>(3, 0.9f));
        FAIL() << "seven values on four slots were taken";
    } catch (const DiarizerTimelineError& error) {
        EXPECT_EQ(error.errorCase(), DiarizerTimelineError::Case::misalignedFinalizedPredictions);
        EXPECT_EQ(error.count(), 7);
        EXPECT_EQ(error.numSpeakers(), 4);
    }
    try {
        // The 8 finalized values fit and only the 5 tentative ones do not, so a rebuild must check
        // both lists before it clears anything.
        timeline.rebuild(std::vector<float>(8, 0.9f), std::vector<float>(5, 0.9f), true, true);
        FAIL() << "five tentative values on four slots were taken";
    } catch (const DiarizerTimelineError& error) {
        EXPECT_EQ(error.errorCase(), DiarizerTimelineError::Case::misalignedTentativePredictions);
    }
    EXPECT_THROW(DiarizerTimeline(std::vector<float>(6, 0.5f), slotConfig(4), true),
                 DiarizerTimelineError);

    EXPECT_EQ(timeline.finalizedPredictions(), before.finalizedPredictions);
    EXPECT_EQ(timeline.tentativePredictions(), before.tentativePredictions);
    EXPECT_EQ(timeline.numFinalizedFrames(), 2);
    EXPECT_EQ(speakerIn(timeline, 0)->tentativeSegments(), tentativeBefore);

    // No slots: only empty lists, and no slot to take.
    DiarizerTimeline none(slotConfig(0));
    EXPECT_NO_THROW(none.addPredictions({}, {}));
    EXPECT_THROW(none.addPredictions({0.5f}, {}), DiarizerTimelineError);
    EXPECT_EQ(none.numFrames(), 0);
    EXPECT_FALSE(none.upsertSpeaker("Ada", std::nullopt));
    EXPECT_NO_THROW(none.finalize());
    auto negative = slotConfig(1);
    // Set on a finished configuration so that the refusal comes from the timeline's constructor.
    negative.numSpeakers = -2;
    EXPECT_THROW(DiarizerTimeline{negative}, std::invalid_argument);
}

TEST(DiarizerTimelineTest, PadsAndMinimumFramesOutsideTheirRangeAreRefused) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto longest = DiarizerTimelineConfig::longestSpanFrames;
    // Here field is both the label of a failure and the start of the expected message, and spoil
    // breaks one setting of a valid configuration. Lambdas without captures convert to the plain
    // function pointer.
    struct Case {
        const char* field;
        void (*spoil)(DiarizerTimelineConfig&);
    };
    const Case cases[] = {
        // A negative onset pad would end segments before they start.
        {"onsetPadFrames", [](DiarizerTimelineConfig& c) { c.onsetPadFrames = -1; }},
        // Pads whose sum overflows.
        {"onsetPadFrames",
         [](DiarizerTimelineConfig& c) { c.onsetPadFrames = c.offsetPadFrames = most; }},
        {"offsetPadFrames", [](DiarizerTimelineConfig& c) { c.offsetPadFrames = longest + 1; }},
        {"minFramesOn", [](DiarizerTimelineConfig& c) { c.minFramesOn = -3; }},
        {"minFramesOff", [](DiarizerTimelineConfig& c) { c.minFramesOff = most; }},
    };
    for (const auto& [field, spoil] : cases) {
        // Each case starts from a fresh valid configuration, so only its own change can be the
        // cause of the refusal.
        auto config = slotConfig(2);
        spoil(config);
        try {
            DiarizerTimeline timeline(config);
            ADD_FAILURE() << field;
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), ::testing::StartsWith(field));
        }
    }
    // The longest spans are taken, and frames plus spans stay in range.
    auto widest = slotConfig(1);
    widest.onsetPadFrames = widest.offsetPadFrames = longest;
    widest.minFramesOn = widest.minFramesOff = longest;
    DiarizerTimeline timeline(widest);
    // Three finalized and two tentative frames make 5 once finalized, even with every span at its
    // longest.
    timeline.addPredictions(frames(3, {0.9f}), frames(2, {0.1f}));
    timeline.finalize();
    EXPECT_EQ(timeline.numFinalizedFrames(), 5);
}

TEST(DiarizerTimelineTest, AChunkCannotCarryTheFrameCountOutOfRange) {
    DiarizerTimeline timeline(slotConfig(1));
    timeline.addPredictions(frames(2, {0.9f}), {});
    const auto before = timeline.finalizedPredictions();
    // With 2 frames in place, the first count would overflow the sum, the second is negative, and
    // the third gives mostFrames + 1, one too many.
    for (const std::int64_t count : {std::numeric_limits<std::int64_t>::max(), std::int64_t{-1},
                                     DiarizerTimelineConfig::mostFrames - 1}) {
        EXPECT_THROW(timeline.addChunk(DiarizerChunkResult(2, {0.9f}, count, {}, 0)),
                     std::invalid_argument)
            << count;
    }
    EXPECT_EQ(timeline.numFinalizedFrames(), 2);
    EXPECT_EQ(timeline.finalizedPredictions(), before);
    // Lands exactly on the limit, 2 + (mostFrames - 2), which is allowed. The value list is empty,
    // so the frame count comes from the chunk's own field and the test needs no huge list.
    timeline.addChunk(DiarizerChunkResult(2, {}, DiarizerTimelineConfig::mostFrames - 2, {}, 0));
    EXPECT_EQ(timeline.numFinalizedFrames(), DiarizerTimelineConfig::mostFrames);
}

// Finalizing adds the tentative frames to the count: a chunk whose tentative frames would carry
// it past the most frames is refused as one whose finalized frames would.
TEST(DiarizerTimelineTest, TentativeFramesCannotCarryTheFrameCountOutOfRangeOnceFinalized) {
    DiarizerTimeline timeline(slotConfig(1));
    timeline.addPredictions(frames(2, {0.9f}), {});
    // Here 2 + (mostFrames - 2) finalized frames would fit, but the tentative one makes mostFrames
    // + 1. Refusing at this point keeps finalize() from passing the limit later.
    EXPECT_THROW(timeline.addChunk(
                     DiarizerChunkResult(2, {}, DiarizerTimelineConfig::mostFrames - 2, {0.9f}, 1)),
                 std::invalid_argument);
    EXPECT_EQ(timeline.numFinalizedFrames(), 2);
    // Nothing of the refused chunk may stay behind, its tentative frame included.
    EXPECT_EQ(timeline.tentativeDuration(), 0.0f);
    // One finalized frame fewer leaves room for the tentative one, so finalizing reaches the limit
    // exactly.
    timeline.addChunk(
        DiarizerChunkResult(2, {}, DiarizerTimelineConfig::mostFrames - 3, {0.9f}, 1));
    timeline.finalize();
    EXPECT_EQ(timeline.numFinalizedFrames(), DiarizerTimelineConfig::mostFrames);
    // At the limit even a single tentative frame is refused, as it could not be finalized.
    EXPECT_THROW(timeline.addPredictions({}, {0.9f}), std::invalid_argument);
    EXPECT_EQ(timeline.numFinalizedFrames(), DiarizerTimelineConfig::mostFrames);
}

TEST(DiarizerTimelineTest, StoredFramesAreTrimmedFromTheFrontAndQueriedByAbsoluteFrame) {
    DiarizerTimeline kept(slotConfig(4, 100));
    const auto addTenFrames = [&](int chunk) {
        std::vector<float> values;
        for (int frame = 0; frame < 10; ++frame) {
            // Each value carries its own absolute frame number: frame 47 holds 47 in slot 0 and
            // 47.25 in slot 1. A wrong offset after trimming therefore shows up as a wrong value.
            const auto absolute = static_cast<float>(chunk * 10 + frame);
            values.insert(values.end(), {absolute, absolute + 0.25f, 0, 0});
        }
        kept.addPredictions(values, {1, 2, 3, 4});
    };
    for (int chunk = 0; chunk < 15; ++chunk) {
        addTenFrames(chunk);
    }
    EXPECT_EQ(kept.numFinalizedFrames(), 150);
    // Of 150 frames the newest 100 are stored, 100 * 4 = 400 values, and the oldest of them is
    // frame 50.
    EXPECT_EQ(kept.finalizedPredictions().size(), 400u);
    EXPECT_EQ(kept.finalizedPredictions().front(), 50.0f);
    EXPECT_TRUE(std::isnan(kept.probability(0, 10)));
    EXPECT_EQ(kept.probability(1, 149), 149.25f);
    EXPECT_EQ(kept.probability(0, 50), 50.0f);
    // Frame 150 is the tentative one. probability() answers for finalized frames and
    // tentativeProbability() for tentative ones; a frame of the other kind gives NaN.
    EXPECT_TRUE(std::isnan(kept.probability(0, 150)));
    EXPECT_TRUE(std::isnan(kept.probability(4, 100)));
    EXPECT_TRUE(std::isnan(kept.probability(-1, 100)));
    EXPECT_EQ(kept.tentativeProbability(3, 150), 4.0f);
    EXPECT_TRUE(std::isnan(kept.tentativeProbability(0, 151)));
    EXPECT_TRUE(std::isnan(kept.tentativeProbability(0, 149)));
    // Extreme frame numbers must be turned away before any offset is computed from them, since
    // subtracting the first stored frame or multiplying by the slot count would overflow.
    EXPECT_TRUE(std::isnan(kept.probability(0, std::numeric_limits<std::int64_t>::min())));
    EXPECT_TRUE(std::isnan(kept.tentativeProbability(0, std::numeric_limits<std::int64_t>::max())));
    // 150 finalized frames and the one tentative frame, which each call replaces rather than adds
    // to.
    EXPECT_EQ(kept.numFrames(), 151);
    EXPECT_FLOAT_EQ(kept.duration(), 151 * 0.08f);
    EXPECT_FLOAT_EQ(kept.tentativeDuration(), 0.08f);
    // Far past the limit, only the newest frames stay, in order.
    for (int chunk = 15; chunk < 42; ++chunk) {
        addTenFrames(chunk);
    }
    const auto snapshot = kept.takeSnapshot();
    // After 42 chunks there are 420 frames, of which 320 to 419 are stored.
    ASSERT_EQ(snapshot.finalizedPredictions.size(), 400u);
    EXPECT_EQ(snapshot.finalizedPredictions[0], 320.0f);
    // Index 396 is 99 * 4, slot 0 of the last stored frame.
    EXPECT_EQ(snapshot.finalizedPredictions[396], 419.0f);
    EXPECT_EQ(kept.probability(1, 320), 320.25f);
    EXPECT_TRUE(std::isnan(kept.probability(1, 319)));

    // None stored, yet the frames count and segments still come.
    DiarizerTimeline none(slotConfig(1, 0));
    // Segments come from the values handed in, not from the stored ones: frames 0 and 1 are speech
    // and frame 2 closes the run as [0, 2).
    const auto update = none.addPredictions({0.9f, 0.9f, 0.1f, 0.1f}, {0.2f});
    EXPECT_TRUE(none.finalizedPredictions().empty());
    EXPECT_EQ(none.numFinalizedFrames(), 4);
    EXPECT_TRUE(std::isnan(none.probability(0, 3)));
    EXPECT_EQ(spans(update.finalizedSegments), (std::vector<Span>{{0, 2}}));
    // Finalizing appends the tentative frames and trims them away again.
    none.finalize();
    EXPECT_TRUE(none.finalizedPredictions().empty());
    EXPECT_EQ(none.numFinalizedFrames(), 5);
}

TEST(DiarizerTimelineTest, FramesAreNumberedFromTheCursorAndTentativeSegmentsMadeAnew) {
    DiarizerTimeline timeline(slotConfig(1));
    // Two quiet frames move the cursor to 2, and the tentative frame opens a segment [2, 3).
    timeline.addPredictions({0.1f, 0.1f}, {0.9f});
    // A chunk claiming to start at frame 40 still starts at the cursor, frame 2.
    const auto update =
        timeline.addChunk(DiarizerChunkResult(40, {0.9f, 0.9f, 0.1f}, 3, {0.9f}, 1));
    // The chunk covers frames 2 to 4, with speech in 2 and 3. Its tentative frame is number 5,
    // hence [5, 6) below.
    EXPECT_EQ(spans(update.finalizedSegments), (std::vector<Span>{{2, 4}}));
    EXPECT_EQ(spans(update.tentativeSegments), (std::vector<Span>{{5, 6}}));
    // The update hands the chunk back as it was given, so its startFrame is not the one the
    // segments are counted from.
    EXPECT_EQ(update.chunkResult.startFrame, 40);
    const auto speaker = speakerIn(timeline, 0);
    ASSERT_TRUE(speaker);
    // The first chunk's tentative [2, 3) is gone, replaced by this chunk's.
    EXPECT_EQ(spans(speaker->tentativeSegments()), (std::vector<Span>{{5, 6}}));
    EXPECT_EQ(spans(speaker->finalizedSegments()), (std::vector<Span>{{2, 4}}));
    EXPECT_EQ(speaker->description(), "Speaker 0");
    EXPECT_TRUE(timeline.hasSegments());

    // With storeSegments off the update still reports segments, but no speakers are created to
    // hold them.
    DiarizerTimeline unstored(slotConfig(1, std::nullopt, 0, false));
    EXPECT_EQ(unstored.addPredictions({0.9f, 0.1f}, {}).finalizedSegments.size(), 1u);
    EXPECT_TRUE(unstored.speakers().empty());
    EXPECT_FALSE(unstored.hasSegments());
}

TEST(DiarizerTimelineTest, FinalizingMovesTentativeWorkAndNeverFinalizesItTwice) {
    // minFramesOff 2: a segment ending within 2 frames of the block's end stays pending.
    DiarizerTimeline timeline(slotConfig(1, std::nullopt, 2));
    // Speech in frames 1 and 2 is followed by a single quiet finalized frame, fewer than the 2
    // that minFramesOff asks for, so the segment is reported as tentative.
    const auto first = timeline.addPredictions({0.1f, 0.9f, 0.9f, 0.1f}, {0.1f});
    EXPECT_TRUE(first.finalizedSegments.empty());
    EXPECT_EQ(spans(first.tentativeSegments), (std::vector<Span>{{1, 3}}));

    timeline.finalize();
    const auto speaker = speakerIn(timeline, 0);
    EXPECT_EQ(timeline.numFinalizedFrames(), 5);
    EXPECT_TRUE(timeline.tentativePredictions().empty());
    EXPECT_EQ(speaker->tentativeSegmentCount(), 0);
    ASSERT_EQ(speaker->finalizedSegmentCount(), 1);
    // finalize() moves the segment to the finalized list as it stands, so its own flag still says
    // it was pending.
    EXPECT_FALSE(speaker->finalizedSegments()[0].isFinalized);

    // Speech after finalizing is new speech: the pending [1, 3) is not closed a second time.
    const auto after = timeline.addPredictions({0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {});
    EXPECT_TRUE(after.finalizedSegments.empty());
    EXPECT_EQ(spans(speaker->finalizedSegments()), (std::vector<Span>{{1, 3}}));
    // Five frames before finalizing and six quiet ones after it put this speech at frame 11. The
    // four quiet frames behind it satisfy minFramesOff, so it closes at once.
    const auto later = timeline.addPredictions({0.9f, 0.1f, 0.1f, 0.1f, 0.1f}, {});
    EXPECT_EQ(spans(later.finalizedSegments), (std::vector<Span>{{11, 12}}));
}

TEST(DiarizerTimelineTest, ResetsKeepTheChosenSpeakersWithoutSegments) {
    DiarizerTimeline timeline(slotConfig(3));
    // All three slots speak, so each has a speaker, but only slot 1 gets a name and passes the
    // filter below.
    timeline.addPredictions(frames(3, {0.9f, 0.9f, 0.9f}), frames(1, {0.1f, 0.1f, 0.1f}));
    timeline.upsertSpeaker("Ada", 1);
    timeline.resetKeepingSpeakersWhere(
        [](const DiarizerSpeaker& speaker) { return speaker.name().has_value(); });
    EXPECT_EQ(timeline.numFrames(), 0);
    ASSERT_EQ(timeline.speakers().size(), 1u);
    EXPECT_EQ(speakerIn(timeline, 1)->description(), "Ada");
    EXPECT_FALSE(timeline.hasSegments());

    // The segmenter starts afresh: speech at the new frame 0 begins there.
    const auto update = timeline.addPredictions({0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {});
    EXPECT_EQ(spans(update.finalizedSegments), (std::vector<Span>{{0, 1}}));
    timeline.reset(true);
    // Ada in slot 1 and the unnamed speaker that the last chunk made in slot 0: reset(true) keeps
    // speakers whether or not they have a name.
    EXPECT_EQ(timeline.speakers().size(), 2u);
    timeline.reset(false);
    EXPECT_TRUE(timeline.speakers().empty());
}

TEST(DiarizerTimelineTest, RebuildsSegmentWholeListsFromFrameZero) {
    const std::vector<float> finalized = {0.9f, 0.9f, 0.1f, 0.1f, 0.9f, 0.1f};
    const std::vector<float> tentative = {0.9f, 0.9f};
    DiarizerTimeline partial(slotConfig(1, 2));
    // Earlier frames and a name, so the rebuild has something to discard and something to keep.
    partial.addPredictions({0.9f, 0.1f}, {});
    partial.upsertSpeaker("Ada", 0);
    const auto update = partial.rebuild(finalized, tentative, true, false);
    // Frames 0, 1 and 4 are speech in the finalized list. The tentative list goes on at frame 6,
    // which gives [6, 8). Trimming to two stored frames does not shorten the segments.
    EXPECT_EQ(spans(update.finalizedSegments), (std::vector<Span>{{0, 2}, {4, 5}}));
    EXPECT_EQ(spans(update.tentativeSegments), (std::vector<Span>{{6, 8}}));
    EXPECT_EQ(update.chunkResult.finalizedFrameCount, 6);
    EXPECT_EQ(update.chunkResult.tentativeFrameCount, 2);
    EXPECT_EQ(partial.numFinalizedFrames(), 6);
    EXPECT_EQ(partial.finalizedPredictions().size(), 2u);  // trimmed to the last two frames
    const auto speaker = speakerIn(partial, 0);
    EXPECT_EQ(speaker->description(), "Ada");
    EXPECT_EQ(spans(speaker->tentativeSegments()), (std::vector<Span>{{6, 8}}));

    // Complete: the tentative segments land in the finalized lists, and maxStoredFrames 0
    // stores the list whole before trimming it all.
    DiarizerTimeline complete(finalized, tentative, slotConfig(1, 0), true);
    // The 6 finalized and 2 tentative frames are all finalized by the last argument, leaving none
    // tentative.
    EXPECT_EQ(complete.numFinalizedFrames(), 8);
    EXPECT_EQ(complete.numTentativeFrames(), 0);
    EXPECT_TRUE(complete.finalizedPredictions().empty());
    EXPECT_EQ(spans(speakerIn(complete, 0)->finalizedSegments()),
              (std::vector<Span>{{0, 2}, {4, 5}, {6, 8}}));

    // This constructor takes no tentative list, and without a storage limit the values are kept
    // just as given.
    DiarizerTimeline all(finalized, slotConfig(1), false);
    EXPECT_EQ(all.numFinalizedFrames(), 6);
    EXPECT_EQ(all.finalizedPredictions(), finalized);
}

TEST(DiarizerTimelineTest, RollbackUndoesEnrollmentWork) {
    DiarizerTimeline timeline(slotConfig(4));
    timeline.addPredictions(frames(2, {0.9f, 0.1f, 0.1f, 0.1f}), frames(1, {0.9f, 0, 0, 0}));
    timeline.upsertSpeaker("Ada", 0);
    const auto snapshot = timeline.takeSnapshot();
    EXPECT_EQ(snapshot.speakers.at(0).name, "Ada");

    // Stands for an enrollment: three more frames, a new speaker in slot 1 and a new name in slot
    // 0, all of which the rollbacks below have to deal with.
    timeline.addPredictions(frames(3, {0.1f, 0.9f, 0.1f, 0.1f}), frames(1, {0.1f, 0.9f, 0, 0}));
    timeline.upsertSpeaker("Bea", 0);
    ASSERT_TRUE(speakerIn(timeline, 1));

    // Keeping speakers: names and the new slot stay, the old slot's segments come back.
    timeline.rollback(snapshot, true);
    // Frames and predictions go back in either mode; the flag decides only what becomes of
    // speakers and their names.
    EXPECT_EQ(timeline.numFinalizedFrames(), 2);
    EXPECT_EQ(timeline.tentativePredictions(), snapshot.tentativePredictions);
    EXPECT_EQ(speakerIn(timeline, 0)->description(), "Bea");
    EXPECT_TRUE(speakerIn(timeline, 1)->hasSegments());
    EXPECT_EQ(spans(speakerIn(timeline, 0)->finalizedSegments()),
              spans(snapshot.speakers.at(0).finalizedSegments));

    // Not keeping: the newer speaker is removed and the name restored.
    timeline.rollback(snapshot, false);
    EXPECT_FALSE(speakerIn(timeline, 1));
    EXPECT_EQ(speakerIn(timeline, 0)->description(), "Ada");

    // A slot of the snapshot that is empty now is not recreated.
    timeline.removeSpeaker(0, false);
    timeline.rollback(snapshot, false);
    // Stays empty although the snapshot has a speaker for slot 0.
    EXPECT_TRUE(timeline.speakers().empty());

    // The segmenter state comes back too: the same chunk gives the same segments.
    DiarizerTimeline replay(snapshot, slotConfig(4));
    // Both timelines now start from the same snapshot, one through its constructor and one through
    // a rollback, and should segment alike even though this one has lost its speaker in slot 0.
    timeline.rollback(snapshot, false);
    // Slot 0 falls silent here, which closes the run that was open in the snapshot. A segmenter
    // that had lost its state would have no run to close.
    const auto again = frames(2, {0.1f, 0.1f, 0.9f, 0.1f});
    EXPECT_EQ(spans(replay.addPredictions(again, {}).finalizedSegments),
              spans(timeline.addPredictions(again, {}).finalizedSegments));
    EXPECT_EQ(speakerIn(replay, 0)->description(), "Ada");

    // Frames are restored from the snapshot, but its speakers are dropped because this
    // configuration stores no segments.
    DiarizerTimeline unstored(
        DiarizerTimeline::ConfiguredSnapshot{slotConfig(4, std::nullopt, 0, false), snapshot});
    EXPECT_TRUE(unstored.speakers().empty());
    EXPECT_EQ(unstored.numFinalizedFrames(), 2);
}

TEST(DiarizerTimelineTest, SlotsAreTakenNamedMovedAndFreed) {
    DiarizerTimeline timeline(slotConfig(4));
    timeline.upsertSpeaker(std::nullopt, 0);
    timeline.upsertSpeaker("C", 2);
    // Without a given slot the lowest free one is taken: slots 0 and 2 are in use, so B gets 1 and
    // D gets 3. With all four taken, or a slot outside 0 to 3, the result is null.
    EXPECT_EQ(timeline.upsertSpeaker("B", std::nullopt)->index(), 1);
    EXPECT_EQ(timeline.upsertSpeaker("D", std::nullopt)->index(), 3);
    EXPECT_FALSE(timeline.upsertSpeaker("E", std::nullopt));
    EXPECT_FALSE(timeline.upsertSpeaker("E", 4));
    EXPECT_FALSE(timeline.upsertSpeaker("E", -1));
    // Passing no name to an occupied slot clears the name, so the description falls back to the
    // index.
    const auto renamed = timeline.upsertSpeaker(std::nullopt, 2);
    EXPECT_EQ(renamed->description(), "Speaker 2");
    EXPECT_EQ(timeline.removeSpeaker(1, false)->description(), "B");
    EXPECT_FALSE(timeline.removeSpeaker(1, false));
    // Out of range and already empty are treated alike: both give null and throw nothing.
    EXPECT_FALSE(timeline.removeSpeaker(9, true));

    // A newcomer takes over a speaking slot with the run it is in.
    DiarizerTimeline speaking(slotConfig(1));
    // Gives slot 0 a closed segment [0, 1) and a run from frame 3 that goes on through the
    // tentative frame 5, pending as [3, 6).
    speaking.addPredictions({0.9f, 0.1f, 0.1f, 0.9f, 0.9f}, {0.9f});
    const auto old = speakerIn(speaking, 0);
    auto newcomer = std::make_shared<DiarizerSpeaker>(platform::system::UUID::random(), 7, "Ada");
    EXPECT_EQ(speaking.upsertSpeaker(newcomer, 0, true), newcomer);
    // The index 7 it was built with is replaced by that of the slot it takes.
    EXPECT_EQ(newcomer->index(), 0);
    EXPECT_EQ(spans(newcomer->tentativeSegments()), (std::vector<Span>{{3, 6}}));
    // The pending run moves to the newcomer, while segments that were already finalized stay with
    // the speaker who left.
    EXPECT_EQ(old->tentativeSegmentCount(), 0);
    EXPECT_EQ(spans(old->finalizedSegments()), (std::vector<Span>{{0, 1}}));
    // The run goes on in the newcomer's slot.
    const auto update = speaking.addPredictions({0.9f, 0.1f, 0.1f}, {});
    // Frame 5, so far tentative, is confirmed as speech and frame 6 is quiet, so the run that
    // began before the handover closes with its original start.
    EXPECT_EQ(spans(update.finalizedSegments), (std::vector<Span>{{3, 6}}));

    // Without transfer the slot's run is forgotten: its speech never closes.
    DiarizerTimeline forgotten(slotConfig(1));
    forgotten.addPredictions({0.9f, 0.9f}, {});
    auto other = std::make_shared<DiarizerSpeaker>(platform::system::UUID::random(), 0);
    forgotten.upsertSpeaker(other, 0, false);
    // The only slot is occupied, so there is no free one to give.
    EXPECT_FALSE(forgotten.upsertSpeaker(other, std::nullopt, false));
    EXPECT_TRUE(forgotten.addPredictions({0.1f, 0.1f}, {}).finalizedSegments.empty());

    DiarizerTimeline cleared(slotConfig(1));
    cleared.addPredictions({0.9f, 0.9f}, {});
    // With true, the removal also forgets the slot's open run, so the quiet frames that follow
    // have nothing to close.
    EXPECT_TRUE(cleared.removeSpeaker(0, true));
    EXPECT_TRUE(cleared.addPredictions({0.1f, 0.1f}, {}).finalizedSegments.empty());
}

TEST(DiarizerTimelineTest, AHostileSlotCountCostsOnlyTheSlotsThatSpeak) {
    // A model file may declare millions of speakers (LS-EEND's "max_speakers" and "max_nspks"
    // raised together): the timeline's own memory follows the slots that speak, not that count.
    constexpr std::int64_t declared = std::int64_t{1} << 20;
    constexpr std::size_t last = declared - 1;
    std::vector<float> speaking(declared, 0.0f);
    speaking[3] = 0.9f;
    speaking[last] = 0.9f;
    const std::vector<float> quiet(declared, 0.0f);
    const std::size_t chunkBytes = speaking.size() * sizeof(float);
    const auto bytesInUse = [] {
        // Large blocks are mapped separately by glibc and counted in hblkhd, not uordblks. The
        // vectors here take 4 MiB each, so leaving that field out could miss them.
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };

    // Measured after the test's own vectors exist, so they do not count. The limit below allows 1
    // MiB beyond the three copies, one byte for each declared slot, which leaves no room for an
    // object per slot.
    const auto before = bytesInUse();
    DiarizerTimeline timeline(slotConfig(declared));
    const auto opened = timeline.addPredictions(speaking, {});
    // The chunk handed in, the stored copy and the update's copy, and little else.
    EXPECT_LT(bytesInUse() - before, 3 * chunkBytes + (std::size_t{1} << 20));

    // Only the two speaking slots give segments, in slot order; the last one shows that the
    // highest index is reached.
    ASSERT_EQ(opened.tentativeSegments.size(), 2u);
    EXPECT_EQ(opened.tentativeSegments[0].speakerIndex, 3);
    EXPECT_EQ(opened.tentativeSegments[1].speakerIndex, static_cast<std::int64_t>(last));
    const auto closed = timeline.addPredictions(quiet, {});
    ASSERT_EQ(closed.finalizedSegments.size(), 2u);
    EXPECT_EQ(spans(closed.finalizedSegments), (std::vector<Span>{{0, 1}, {0, 1}}));
    EXPECT_EQ(closed.finalizedSegments[1].speakerIndex, static_cast<std::int64_t>(last));
    // Speakers are made for slots that speak, not for each of the million or so declared.
    EXPECT_EQ(timeline.speakers().size(), 2u);
}

TEST(DiarizerTimelineTest, ThreadsShareOneTimelineWithoutDeadlockOrTornSnapshots) {
    DiarizerTimeline timeline(slotConfig(4));
    constexpr int chunks = 400;
    // Ends the reader and namer loops once the writer has added its last chunk, so both run
    // against it throughout.
    std::atomic<bool> done = false;
    // Threads count mismatches here, and the total is checked once after they are joined.
    std::atomic<int> inconsistent = 0;

    std::thread writer([&] {
        for (int chunk = 0; chunk < chunks; ++chunk) {
            const float a = chunk % 3 == 0 ? 0.9f : 0.1f;
            // Each call adds 2 frames of 4 slots as finalized and leaves 3 * 4 = 12 tentative
            // values, the figures the reader checks.
            timeline.addPredictions(frames(2, {a, 1 - a, a, 0.2f}), frames(3, {a, a, 1 - a, 0.9f}));
        }
        done = true;
    });
    std::thread reader([&] {
        while (!done) {
            const auto snapshot = timeline.takeSnapshot();
            // Every chunk adds two finalized frames and leaves three tentative ones.
            if (snapshot.finalizedPredictions.size() !=
                    static_cast<std::size_t>(snapshot.numFinalizedFrames * 4) ||
                (snapshot.numFinalizedFrames > 0 && snapshot.tentativePredictions.size() != 12)) {
                // Nothing is trimmed in this configuration, so stored values and frame count must
                // agree in each snapshot. Before the first chunk no tentative values exist, hence
                // the exception for a count of 0.
                ++inconsistent;
            }
            for (const auto& [slot, speaker] : snapshot.speakers) {
                for (const auto& segment : speaker.finalizedSegments) {
                    // A segment ending past the frame count would mean that speakers and frames
                    // were copied at different moments.
                    if (segment.endFrame > snapshot.numFinalizedFrames) {
                        ++inconsistent;
                    }
                }
            }
            // The writer may add chunks between these two calls, but the count only grows and no
            // frame is trimmed, so the frame must still be there.
            const auto frame = timeline.numFinalizedFrames() - 1;
            if (frame >= 0 && std::isnan(timeline.probability(3, frame))) {
                ++inconsistent;
            }
            // The answer is not checked, because the frame may have been finalized in the
            // meantime; the call is there to compete for the timeline.
            timeline.tentativeProbability(0, frame + 1);
            timeline.hasSegments();
        }
    });
    std::thread namer([&] {
        for (int round = 0; !done; ++round) {
            // Slots take turns by round % 4, so even slots are named Ada and odd ones have their
            // name cleared.
            timeline.upsertSpeaker(
                round % 2 == 0 ? std::optional<std::string>("Ada") : std::nullopt, round % 4);
            for (const auto& [slot, speaker] : timeline.speakers()) {
                // Reads the speakers directly, outside any call on the timeline, while the writer
                // is changing their segments.
                speaker->description();
                speaker->segmentCount();
            }
            // Every seventh round puts a new speaker in the slot and hands over its open run, so
            // speakers are also replaced while segments are being written.
            if (round % 7 == 0) {
                timeline.upsertSpeaker(
                    std::make_shared<DiarizerSpeaker>(platform::system::UUID::random(), 0),
                    round % 4, true);
            }
        }
    });
    writer.join();
    reader.join();
    namer.join();
    EXPECT_EQ(inconsistent, 0);
    // 400 chunks of two frames make 800: no chunk was lost, and naming or replacing speakers did
    // not touch the count.
    EXPECT_EQ(timeline.numFinalizedFrames(), 2 * chunks);
}

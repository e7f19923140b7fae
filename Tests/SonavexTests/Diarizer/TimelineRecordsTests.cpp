// The timeline's records: configurations in frames and in seconds, activity functions,
// segments, chunks, errors, and a speaker slot's own operations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "Sonavex/Diarizer/DiarizerSpeaker.h"
#include "Sonavex/Diarizer/DiarizerTimelineRecords.h"

using sonavex::DiarizerActivityType;
using sonavex::DiarizerChunkResult;
using sonavex::DiarizerSegment;
using sonavex::DiarizerSpeaker;
using sonavex::DiarizerTimelineConfig;
using sonavex::DiarizerTimelineError;

namespace {

// Builds a segment with 0.08-second frames, so the times expected below are frame counts
// multiplied by 0.08.
DiarizerSegment segment(std::int64_t slot, std::int64_t start, std::int64_t end,
                        bool finalized = true, float activity = 0.5f) {
    return {slot, start, end, finalized, 0.08f, activity};
}

}  // namespace

TEST(TimelineRecordsTest, ConfigurationsInFramesAndSeconds) {
    // An absent speaker count falls back to 1 and an absent frame duration to 0.08 seconds. The
    // four frame counts differ from each other, so swapped arguments would show.
    const auto absent =
        DiarizerTimelineConfig::frames(std::nullopt, std::nullopt, 0.6f, 0.4f, 1, 2, 3, 4,
                                       DiarizerActivityType::logits, 50, false);
    EXPECT_EQ(absent.numSpeakers, 1);
    EXPECT_EQ(absent.frameDurationSeconds, 0.08f);
    EXPECT_EQ(absent.minFramesOff, 4);
    EXPECT_EQ(absent.maxStoredFrames, 50);
    EXPECT_FLOAT_EQ(absent.minDurationOff(), 0.32f);

    // Spans are divided by the frame duration and rounded, with halves going away from zero: 0.2 /
    // 0.08 = 2.5 gives 3, where rounding to even would give 2. A negative span is converted too,
    // not clamped to zero.
    const auto seconds =
        DiarizerTimelineConfig::seconds(4, std::nullopt, 0.5f, 0.5f, 0.1f, 0.12f, 0.2f, -0.12f,
                                        DiarizerActivityType::sigmoids, std::nullopt, true);
    EXPECT_EQ(seconds.onsetPadFrames, 1);   // 1.25 frames
    EXPECT_EQ(seconds.offsetPadFrames, 2);  // 1.5 goes away from zero
    EXPECT_EQ(seconds.minFramesOn, 3);      // 2.5
    EXPECT_EQ(seconds.minFramesOff, -2);    // −1.5
    auto config = seconds;
    // The setter converts with the configuration's own frame duration: 0.4 / 0.08 = 5.
    config.setOnsetPadSeconds(0.4f);
    EXPECT_EQ(config.onsetPadFrames, 5);

    const auto defaults = DiarizerTimelineConfig::defaultConfig();
    EXPECT_EQ(defaults.numSpeakers, 1);
    EXPECT_EQ(defaults.onsetThreshold, 0.5f);
    EXPECT_EQ(defaults.offsetThreshold, 0.5f);
    EXPECT_FALSE(defaults.maxStoredFrames);
    EXPECT_EQ(defaults.activityType, DiarizerActivityType::sigmoids);
    EXPECT_TRUE(defaults.storeSegments);
    EXPECT_EQ(DiarizerTimelineConfig::sortformerDefault().numSpeakers, 4);
    EXPECT_EQ(DiarizerTimelineConfig::sortformerDefault().frameDurationSeconds, 0.08f);
    // Equal addresses show that the preset is one shared object, not a new one built per call.
    EXPECT_EQ(&DiarizerTimelineConfig::sortformerDefault(),
              &DiarizerTimelineConfig::sortformerDefault());

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_THROW(DiarizerTimelineConfig::defaultConfig(-1), std::invalid_argument);
    // A frame duration is used as a divisor, so it must be positive and finite.
    for (const float frame : {0.0f, -0.08f, std::nanf(""), inf}) {
        EXPECT_THROW(
            DiarizerTimelineConfig::seconds(1, frame, 0.5f, 0.5f, 0, 0, 0, 0,
                                            DiarizerActivityType::sigmoids, std::nullopt, true),
            std::invalid_argument)
            << frame;
    }
    // The span 1e30 is finite, but divided by 0.08 it is far beyond what a 64-bit frame count can
    // hold, so it is refused like infinity and NaN.
    for (const float span : {inf, std::nanf(""), 1e30f}) {
        EXPECT_THROW(config.setMinDurationOn(span), std::invalid_argument) << span;
    }
    // The default configuration accepts a frame duration of zero. The error comes only once a
    // setter has to convert seconds with it.
    auto zeroFrames = DiarizerTimelineConfig::defaultConfig(1, 0.0f);
    EXPECT_THROW(zeroFrames.setOffsetPadSeconds(0.1f), std::invalid_argument);
}

TEST(TimelineRecordsTest, ActivityFunctions) {
    using sonavex::evaluationFunction;
    EXPECT_EQ(evaluationFunction(DiarizerActivityType::sigmoids, 0.3f), 0.3f);
    // In 32 bits 1 − 0.999999 is about 1.013e-6, so the top is a little below ln(999999).
    EXPECT_NEAR(evaluationFunction(DiarizerActivityType::logits, 1.0f), 13.8f, 0.02f);
    // The logit of 0 would be minus infinity, so the input is first held away from the ends. The
    // result is about ln(0.000001) = -13.8155.
    EXPECT_NEAR(evaluationFunction(DiarizerActivityType::logits, 0.0f), -13.8155f, 1e-3f);
    // NaN is treated as a probability of 0, so it reads as silence and doesn't spread into later
    // sums.
    EXPECT_EQ(evaluationFunction(DiarizerActivityType::logits, std::nanf("")),
              evaluationFunction(DiarizerActivityType::logits, 0.0f));
    EXPECT_EQ(evaluationFunction(DiarizerActivityType::logits, 0.5f), 0.0f);
    EXPECT_EQ(toString(DiarizerActivityType::logits), "logits");
    EXPECT_EQ(toString(sonavex::DiarizerKeptOnReset::speakersWithSegments), "speakersWithSegments");
}

TEST(TimelineRecordsTest, SegmentsCompareByBoundsAndSlot) {
    auto first = segment(1, 4, 10, true, 0.2f);
    const auto second = segment(1, 4, 10, false, 0.9f);
    // Equality ignores the activity and the finalized flag. To tell two such segments apart,
    // compare their ids.
    EXPECT_EQ(first, second);
    EXPECT_NE(first.id(), second.id());
    // The order goes by start, then end, then slot. The three comparisons settle one key at a
    // time, with the earlier keys equal.
    EXPECT_LT(segment(0, 3, 20), segment(0, 4, 5));
    EXPECT_LT(segment(0, 4, 5), segment(0, 4, 6));
    EXPECT_LT(segment(0, 4, 6), segment(1, 4, 6));
    // Segments that only touch, one ending at frame 10 and the other starting there, count as
    // overlapping, even in different slots. A gap of one frame is enough to end that.
    EXPECT_TRUE(segment(0, 0, 10).overlaps(segment(2, 10, 12)));
    EXPECT_FALSE(segment(0, 0, 10).overlaps(segment(0, 11, 12)));

    EXPECT_FLOAT_EQ(first.startTime(), 0.32f);
    EXPECT_FLOAT_EQ(first.duration(), 0.48f);
    EXPECT_EQ(first.length(), 6);
    EXPECT_EQ(first.speakerLabel(), "Speaker 1");

    // The bounds grow to cover both segments, including the gap from 10 to 12, but the activity is
    // weighted by their own lengths of 6 and 2 frames: (1.2 + 1.6) / 8 = 0.35.
    first.absorb(segment(1, 12, 14, true, 0.8f));
    EXPECT_EQ(first.startFrame, 4);
    EXPECT_EQ(first.endFrame, 14);
    EXPECT_FLOAT_EQ(first.activity, (0.2f * 6 + 0.8f * 2) / 8);
    auto empty = segment(0, 5, 5, true, 0.7f);
    // Both lengths are zero, so there are no weights to divide by. The activity becomes 0 instead
    // of NaN.
    empty.absorb(segment(0, 6, 6, true, 0.9f));
    EXPECT_EQ(empty.activity, 0.0f);
    // Extending only widens a segment. Frame 3 lies before the end and frame 9 after the start, so
    // neither call moves a bound inwards.
    empty.extendEnd(3);
    empty.extendStart(9);
    EXPECT_EQ(empty.startFrame, 5);
    empty.extendEnd(20);
    EXPECT_EQ(empty.endFrame, 20);

    // Times round to frames as in the configuration: 1.25 gives 1 and 1.5 gives 2.
    const auto timed = DiarizerSegment::fromTimes(2, 0.1f, 0.12f, false, 0.08f);
    EXPECT_EQ(timed.startFrame, 1);
    EXPECT_EQ(timed.endFrame, 2);
    EXPECT_THROW(DiarizerSegment::fromTimes(0, 0, 1, true, 0.0f), std::invalid_argument);
}

TEST(TimelineRecordsTest, ChunksReadZeroOutsideTheirFramesAndErrorsSayWhy) {
    // Two speakers are interleaved frame by frame, so four finalized values make two frames,
    // starting at frame 7, and the two tentative values make one more.
    const DiarizerChunkResult chunk(7, {0.1f, 0.2f, 0.3f, 0.4f}, 2, {0.5f, 0.6f}, 1);
    EXPECT_EQ(chunk.tentativeStartFrame(), 9);
    // The arguments are speaker, frame within the chunk and speaker count. The value sits at frame
    // * count + speaker, here 1 * 2 + 1 = 3.
    EXPECT_EQ(chunk.probability(1, 1, 2), 0.4f);
    EXPECT_EQ(chunk.probability(0, 2, 2), 0.0f);
    // Speaker 2 of 2 would land on index 2, a real value that belongs to the next frame, so the
    // speaker must be checked by itself and not just the index.
    EXPECT_EQ(chunk.probability(2, 0, 2), 0.0f);
    EXPECT_EQ(chunk.probability(-1, 0, 2), 0.0f);
    // Multiplying this frame by the speaker count would overflow, so the frame has to be ruled out
    // before the index is computed.
    EXPECT_EQ(chunk.probability(0, std::numeric_limits<std::int64_t>::max(), 2), 0.0f);
    EXPECT_EQ(chunk.tentativeProbability(1, 0, 2), 0.6f);
    EXPECT_EQ(chunk.tentativeProbability(0, 1, 2), 0.0f);

    EXPECT_EQ(std::string(DiarizerTimelineError::misalignedFinalizedPredictions(7, 4).what()),
              "The number of finalized predictions (7) isn't a multiple of the speaker count (4).");
    const auto tentative = DiarizerTimelineError::misalignedTentativePredictions(3, 2);
    EXPECT_EQ(std::string(tentative.what()),
              "The number of tentative predictions (3) isn't a multiple of the speaker count (2).");
    EXPECT_EQ(tentative.count(), 3);
    EXPECT_EQ(tentative.numSpeakers(), 2);
}

TEST(TimelineRecordsTest, ASpeakerSlotKeepsItsListsApart) {
    DiarizerSpeaker speaker(platform::system::UUID::random(), 2);
    EXPECT_EQ(speaker.description(), "Speaker 2");
    EXPECT_FALSE(speaker.lastSegment());
    EXPECT_FALSE(speaker.popLast());
    // The plain append picks the list from the segment's flag. The two named variants below ignore
    // it, so the finalized list ends up with the segments at 0 and 11 and the tentative list with
    // those at 6 and 9.
    speaker.append(segment(2, 0, 5, true));
    speaker.append(segment(2, 6, 8, false));
    speaker.appendTentative(segment(2, 9, 10, true));
    speaker.appendFinalized(segment(2, 11, 13, false));
    EXPECT_EQ(speaker.finalizedSegmentCount(), 2);
    EXPECT_EQ(speaker.tentativeSegmentCount(), 2);
    EXPECT_EQ(speaker.segmentCount(), 4);
    EXPECT_EQ(speaker.numSpeechFrames(), 5 + 2 + 1 + 2);
    EXPECT_EQ(speaker.numFinalizedSpeechFrames(), 7);
    EXPECT_FLOAT_EQ(speaker.tentativeSpeechDuration(), 0.24f);
    // The last segment comes from the tentative list while that has entries, although the
    // finalized one at frame 11 starts later.
    EXPECT_EQ(speaker.lastSegment()->startFrame, 9);

    // popLast takes the tentative list first and never touches the finalized one meanwhile.
    EXPECT_EQ(speaker.popLast()->startFrame, 9);
    EXPECT_EQ(speaker.popLast()->startFrame, 6);
    EXPECT_EQ(speaker.finalizedSegmentCount(), 2);
    EXPECT_EQ(speaker.popLast()->startFrame, 11);
    EXPECT_EQ(speaker.popLast(true)->startFrame, 0);
    EXPECT_FALSE(speaker.popLastFinalized());

    speaker.setTentativeSegments({segment(2, 20, 25, false)});
    speaker.rename("Ada");
    // Taken before finalizing, so it holds the name Ada, slot 2 and one tentative segment. The
    // rollbacks below are measured against that state.
    const auto snapshot = speaker.takeSnapshot();
    speaker.finalize();
    EXPECT_EQ(speaker.tentativeSegmentCount(), 0);
    ASSERT_EQ(speaker.finalizedSegments().size(), 1u);
    // Finalizing moves the segments across but leaves their flags as they were, so list
    // membership, not the flag, says what is finalized.
    EXPECT_FALSE(speaker.finalizedSegments()[0].isFinalized);

    speaker.rename("Bea");
    speaker.reassign(3);
    // With true the current name survives, while the slot and the segments return to the snapshot.
    // With false the name goes back as well.
    speaker.rollback(snapshot, true);
    EXPECT_EQ(speaker.name(), "Bea");
    EXPECT_EQ(speaker.index(), 2);
    EXPECT_EQ(speaker.tentativeSegmentCount(), 1);
    speaker.rollback(snapshot, false);
    EXPECT_EQ(speaker.description(), "Ada");
    const DiarizerSpeaker copy(snapshot);
    // A speaker built from a snapshot takes over its segments but has an id of its own.
    EXPECT_NE(copy.id(), speaker.id());
    EXPECT_EQ(copy.tentativeSegments(), snapshot.tentativeSegments);

    // The predicate sees a copy; a refusal or an error removes nothing.
    EXPECT_FALSE(
        speaker.popLastIf([](const DiarizerSegment& last) { return last.startFrame < 20; }));
    EXPECT_THROW(
        speaker.popLastIf([](const DiarizerSegment&) -> bool { throw std::runtime_error("no"); }),
        std::runtime_error);
    EXPECT_EQ(speaker.tentativeSegmentCount(), 1);
    // An accepted segment is removed and returned, so its end can still be read here.
    EXPECT_EQ(speaker.popLastIf([](const DiarizerSegment& last) { return last.startFrame == 20; })
                  ->endFrame,
              25);
    speaker.clearTentative(false);
    speaker.reset();
    EXPECT_FALSE(speaker.hasSegments());
}

// A diarizer adopting the protocol over a timeline, its "model" a fixed table of probabilities:
// streaming, whole recordings by reset and by rebuild, enrollment bracketed by a snapshot and a
// rollback, and finishing a session.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "Sonavex/Diarizer/DiarizerProtocol.h"
#include "Sonavex/Shared/AudioConverter.h"

using sonavex::Diarizer;
using sonavex::DiarizerSegment;
using sonavex::DiarizerSpeaker;
using sonavex::DiarizerTimeline;
using sonavex::DiarizerTimelineConfig;
using sonavex::DiarizerTimelineUpdate;

namespace {

// One frame is 1280 / 16000 = 0.08 s, which agrees with the 0.08f frame duration given to the
// timeline and the 12.5 frames a second reported by modelFrameHz. Changing one of these means
// changing the others.
constexpr std::int64_t samplesPerFrame = 1280;  // 80 ms at 16 kHz
constexpr std::int64_t slots = 2;

// The fixed "model": a frame whose first sample is 1 has slot 0 speaking, 2 slot 1, anything
// else silence.
std::vector<float> probabilitiesOf(std::span<const float> frame) {
    // The frame must not be empty; frameAt hands out whole frames, so its first sample exists.
    // Comparing floats with == works because audioOf writes small integers, which a float holds
    // exactly.
    const float code = frame.front();
    return {code == 1 ? 0.9f : 0.1f, code == 2 ? 0.9f : 0.1f};
}

// Audio whose frames carry the given codes.
std::vector<float> audioOf(const std::vector<int>& codes) {
    std::vector<float> samples;
    for (const int code : codes) {
        // Each code fills a whole frame, so audioOf({1, 2}) is 2560 samples: 1280 ones, then 1280
        // twos.
        samples.insert(samples.end(), samplesPerFrame, static_cast<float>(code));
    }
    return samples;
}

// Publishes every complete frame but the newest as finalized; the newest stays tentative until
// more audio or the end of the session settles it.
class FixedTableDiarizer final : public Diarizer {
  public:
    // How processComplete goes about a recording: streamAfterReset resets the timeline and feeds
    // the audio through process() in chunks, while rebuild computes all the probabilities first
    // and hands them over in one call.
    enum class WholeRecording { streamAfterReset, rebuild };

    // The timeline is made here once and not replaced later. Resets, rebuilds and rollbacks act on
    // this same object, so a pointer taken from timeline() stays current.
    explicit FixedTableDiarizer(WholeRecording mode)
        : mode_(mode),
          timeline_(std::make_shared<DiarizerTimeline>(
              DiarizerTimelineConfig::defaultConfig(slots, 0.08f))) {}

    bool isAvailable() const override { return true; }
    // Counts finalized frames alone. After 15 streamed frames it gives 14, since the newest is
    // still tentative.
    std::int64_t numFramesProcessed() const override { return timeline_->numFinalizedFrames(); }
    std::optional<std::int64_t> targetSampleRate() const override { return 16000; }
    std::optional<double> modelFrameHz() const override { return 12.5; }
    std::optional<std::int64_t> numSpeakers() const override { return slots; }
    std::shared_ptr<DiarizerTimeline> timeline() const override { return timeline_; }

    // Only queues the samples; nothing reaches the timeline until process() or finalizeSession()
    // runs. A missing rate means the samples are taken to be at 16 kHz already.
    void addAudio(std::span<const float> samples, std::optional<double> rate) override {
        if (rate && *rate != 16000) {
            const auto converted = sonavex::AudioConverter().resample(samples, *rate);
            queued_.insert(queued_.end(), converted.begin(), converted.end());
            return;
        }
        queued_.insert(queued_.end(), samples.begin(), samples.end());
    }

    std::optional<DiarizerTimelineUpdate> process() override {
        // The division drops an unfinished frame from the count, but its samples stay queued and
        // are completed by the next piece.
        const auto complete = static_cast<std::int64_t>(queued_.size()) / samplesPerFrame;
        // Publishing takes two unconsumed complete frames, one to finalize and one to hold back.
        // With 4 consumed and 5 complete, 5 <= 4 + 1 holds: the only new frame is the one already
        // given as tentative, so there is nothing to do.
        if (complete <= consumedFrames_ + 1) {
            return std::nullopt;
        }
        std::vector<float> finalized;
        // With 5 complete frames and none consumed, this finalizes frames 0 to 3 and leaves
        // consumedFrames_ at 4. Frame 4 goes out below as tentative without being consumed, so a
        // later call reads it again and finalizes it.
        for (; consumedFrames_ < complete - 1; ++consumedFrames_) {
            const auto values = probabilitiesOf(frameAt(consumedFrames_));
            finalized.insert(finalized.end(), values.begin(), values.end());
        }
        return timeline_->addPredictions(finalized, probabilitiesOf(frameAt(complete - 1)));
    }

    std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                  std::optional<double> rate) override {
        addAudio(samples, rate);
        return process();
    }

    std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                      std::optional<double> rate,
                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                      bool finalizeOnCompletion,
                                                      const ProgressCallback& progress) override {
        const bool keeping = keepingEnrolledSpeakers.value_or(true);
        // Samples left over from streaming would otherwise come before the recording and shift
        // every turn.
        dropAudio();
        addAudio(samples, rate);
        // Taken while the queue still holds the recording, because the streaming path empties the
        // queue before its loop. A partial frame at the end is left out in both modes.
        const auto frames = static_cast<std::int64_t>(queued_.size()) / samplesPerFrame;
        if (mode_ == WholeRecording::rebuild) {
            std::vector<float> all;
            for (std::int64_t frame = 0; frame < frames; ++frame) {
                const auto values = probabilitiesOf(frameAt(frame));
                all.insert(all.end(), values.begin(), values.end());
            }
            timeline_->rebuild(all, {}, keeping, finalizeOnCompletion);
            // The audio stays queued after a rebuild, so its frames are marked as consumed.
            // Otherwise the next process() would add them to the timeline again.
            consumedFrames_ = frames;
            if (progress) {
                progress(frames, frames, 1);
            }
            return timeline_;
        }
        timeline_->reset(keeping);
        // A copy is needed because process() appends to queued_, which must start out empty. The
        // copy is already at the target rate, hence no rate is passed below and nothing is
        // resampled twice.
        const std::vector<float> whole(queued_.begin(), queued_.end());
        dropAudio();
        std::int64_t chunks = 0;
        // Four frames at a time: 15 frames go in as [0, 4), [4, 8), [8, 12) and [12, 15). Progress
        // is reported after each chunk, and not at all for a recording shorter than one frame.
        for (std::int64_t start = 0; start < frames; start += 4) {
            const auto end = std::min(start + 4, frames);
            process(
                std::span(whole).subspan(static_cast<std::size_t>(start * samplesPerFrame),
                                         static_cast<std::size_t>((end - start) * samplesPerFrame)),
                std::nullopt);
            if (progress) {
                progress(end, frames, ++chunks);
            }
        }
        // process() holds back the newest frame, so without this step the last frame stays out of
        // the finalized ones. A recording of a single frame is published here alone.
        if (finalizeOnCompletion) {
            finalizeSession();
        }
        return timeline_;
    }

    std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& file,
                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                      bool finalizeOnCompletion,
                                                      const ProgressCallback& progress) override {
        const auto samples = sonavex::AudioConverter().resampleAudioFile(file);
        return processComplete(samples, std::nullopt, keepingEnrolledSpeakers, finalizeOnCompletion,
                               progress);
    }

    void reset() override {
        dropAudio();
        timeline_->reset(true);
    }

    // Gives up the queued audio and asks for its memory back; the timeline and its speakers are
    // left as they are.
    void cleanup() override {
        dropAudio();
        queued_.shrink_to_fit();
    }

    // Ends in one of three ways: the named speaker, with the timeline emptied of frames; null when
    // no slot spoke; or an exception when the slot has a name that may not be overwritten. The
    // last two first restore the earlier timeline and queue.
    std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> audio,
                                                   std::optional<double> rate,
                                                   const std::optional<std::string>& name,
                                                   bool overwritingAssignedSpeakerName) override {
        // The timeline, the queue and the consumed count must be saved together and before the
        // first reset, since consumedFrames_ means nothing without the queue it indexes.
        const auto before = timeline_->takeSnapshot();
        const auto queuedBefore = queued_;
        const auto consumedBefore = consumedFrames_;
        const auto undo = [&] {
            timeline_->rollback(before, false);
            queued_ = queuedBefore;
            consumedFrames_ = consumedBefore;
        };
        dropAudio();
        // Clears earlier segments so that the speech counted below comes from the enrollment audio
        // alone. The speakers are kept, because their names decide whether a slot is taken.
        timeline_->reset(true);
        process(audio, rate);
        finalizeSession();
        // The slot that spoke most in the enrollment audio.
        std::optional<std::int64_t> slot;
        std::int64_t most = 0;
        for (const auto& [index, speaker] : timeline_->speakers()) {
            // Starting from 0 with a strict comparison, a slot without speech is not chosen, and
            // in a tie the slot met first wins.
            if (speaker->numSpeechFrames() > most) {
                most = speaker->numSpeechFrames();
                slot = index;
            }
        }
        if (!slot) {
            undo();
            return nullptr;
        }
        const auto occupant = timeline_->speakers().at(*slot);
        // A slot counts as taken only if its speaker has a name; one that was merely heard can be
        // named freely.
        if (occupant->name() && !overwritingAssignedSpeakerName) {
            undo();
            throw std::runtime_error("slot " + std::to_string(*slot) + " is " + *occupant->name());
        }
        auto enrolled = timeline_->upsertSpeaker(name, *slot);
        // Drops the enrollment speech but keeps the speaker just named, so the next audio starts
        // at frame 0.
        timeline_->reset(true);
        dropAudio();
        return enrolled;
    }

    std::optional<DiarizerTimelineUpdate> finalizeSession() override {
        const auto complete = static_cast<std::int64_t>(queued_.size()) / samplesPerFrame;
        std::vector<float> rest;
        for (; consumedFrames_ < complete; ++consumedFrames_) {
            const auto values = probabilitiesOf(frameAt(consumedFrames_));
            rest.insert(rest.end(), values.begin(), values.end());
        }
        // Frames still held back go in as finalized with an empty tentative list, which replaces
        // the tentative copy of the newest frame. Calling finalize() first would count that frame
        // twice: once from its tentative copy and once from here.
        auto update = timeline_->addPredictions(rest, {});
        timeline_->finalize();
        return update;
    }

  private:
    // The frame must lie wholly inside the queue. The result is a view into queued_, so it is good
    // only until samples are added or dropped.
    std::span<const float> frameAt(std::int64_t frame) const {
        return std::span(queued_).subspan(static_cast<std::size_t>(frame * samplesPerFrame),
                                          samplesPerFrame);
    }

    // Both are cleared together because consumedFrames_ counts from the start of queued_.
    void dropAudio() {
        queued_.clear();
        consumedFrames_ = 0;
    }

    WholeRecording mode_;
    std::shared_ptr<DiarizerTimeline> timeline_;
    // Audio at 16 kHz since the last drop. Consumed frames are not removed, so frame n starts at
    // sample n * 1280.
    std::vector<float> queued_;
    std::int64_t consumedFrames_ = 0;
};

// A run of speech in one slot, from frame start up to but not including end.
struct ProtocolTurn {
    std::int64_t slot;
    std::int64_t start;
    std::int64_t end;
    bool operator==(const ProtocolTurn&) const = default;
};

void PrintTo(const ProtocolTurn& turn, std::ostream* out) {
    *out << "slot " << turn.slot << " [" << turn.start << ", " << turn.end << ")";
}

// Turns come out grouped by slot, not by time, so the expected lists must be written in that order
// too.
std::vector<ProtocolTurn> finalizedTurns(const DiarizerTimeline& timeline) {
    std::vector<ProtocolTurn> turns;
    for (const auto& [slot, speaker] : timeline.speakers()) {
        for (const auto& segment : speaker->finalizedSegments()) {
            turns.push_back({slot, segment.startFrame, segment.endFrame});
        }
    }
    return turns;
}

const std::vector<int> conversation = {0, 1, 1, 1, 0, 2, 2, 0, 0, 1, 1, 2, 2, 2, 0};
// Code 1 is slot 0 and code 2 is slot 1. The ones at frames 1 to 3 give {0, 1, 4}, and the twos at
// frames 5 and 6 give {1, 5, 7}.
const std::vector<ProtocolTurn> conversationTurns = {{0, 1, 4}, {0, 9, 11}, {1, 5, 7}, {1, 11, 14}};

}  // namespace

TEST(DiarizerProtocolTest, StreamingAndWholeRecordingsGiveTheSameTurns) {
    FixedTableDiarizer streamed(FixedTableDiarizer::WholeRecording::streamAfterReset);
    const auto audio = audioOf(conversation);
    Diarizer& diarizer = streamed;
    // Pieces that do not fall on frame boundaries.
    std::size_t at = 0;
    std::int64_t updates = 0;
    while (at < audio.size()) {
        // Pieces of 1000 samples against frames of 1280: the third piece brings the queue to 3000
        // samples, two complete frames, and so gives the first update.
        const auto length = std::min<std::size_t>(1000, audio.size() - at);
        if (diarizer.process(std::span(audio).subspan(at, length), std::nullopt)) {
            ++updates;
        }
        at += length;
    }
    EXPECT_GT(updates, 0);
    EXPECT_EQ(diarizer.numFramesProcessed(), 14);
    EXPECT_EQ(diarizer.timeline()->numTentativeFrames(), 1);
    const auto last = diarizer.finalizeSession();
    ASSERT_TRUE(last);
    EXPECT_EQ(diarizer.numFramesProcessed(), 15);
    EXPECT_EQ(diarizer.timeline()->numTentativeFrames(), 0);
    EXPECT_EQ(finalizedTurns(*diarizer.timeline()), conversationTurns);

    for (const auto mode : {FixedTableDiarizer::WholeRecording::streamAfterReset,
                            FixedTableDiarizer::WholeRecording::rebuild}) {
        FixedTableDiarizer whole(mode);
        std::vector<std::int64_t> progress;
        const auto timeline =
            whole.processComplete(audio, std::nullopt, std::nullopt, true,
                                  [&](std::int64_t done, std::int64_t total, std::int64_t) {
                                      EXPECT_EQ(total, 15);
                                      progress.push_back(done);
                                  });
        // Compares pointers: the result must be the diarizer's own timeline, not a copy.
        EXPECT_EQ(timeline, whole.timeline());
        EXPECT_EQ(finalizedTurns(*timeline), conversationTurns);
        EXPECT_EQ(timeline->numFinalizedFrames(), 15);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 15);
    }
}

TEST(DiarizerProtocolTest, EnrollmentNamesItsSlotOrLeavesTheTimelineAsItWas) {
    FixedTableDiarizer diarizer(FixedTableDiarizer::WholeRecording::streamAfterReset);
    // Leaves three finalized frames and a tentative one, so the rollback below has both kinds to
    // restore.
    diarizer.process(audioOf({0, 2, 2, 0}), std::nullopt);
    const auto framesBefore = diarizer.timeline()->numFrames();
    const auto turnsBefore = finalizedTurns(*diarizer.timeline());

    // Silence lands nowhere: everything is rolled back.
    EXPECT_FALSE(diarizer.enrollSpeaker(audioOf({0, 0, 0}), std::nullopt, "Ada", false));
    EXPECT_EQ(diarizer.timeline()->numFrames(), framesBefore);
    EXPECT_EQ(finalizedTurns(*diarizer.timeline()), turnsBefore);

    const auto ada = diarizer.enrollSpeaker(audioOf({1, 1, 1, 0}), std::nullopt, "Ada", false);
    ASSERT_TRUE(ada);
    EXPECT_EQ(ada->index(), 0);
    EXPECT_EQ(ada->description(), "Ada");
    // A successful enrollment also clears the conversation streamed before it, unlike the failed
    // one above.
    EXPECT_EQ(diarizer.timeline()->numFrames(), 0);
    EXPECT_FALSE(diarizer.timeline()->hasSegments());

    // Her slot is taken: a second name is refused unless overwriting, and nothing changes.
    EXPECT_THROW(diarizer.enrollSpeaker(audioOf({1, 1, 0}), std::nullopt, "Bea", false),
                 std::runtime_error);
    EXPECT_EQ(ada->description(), "Ada");
    // Overwriting renames the speaker in place, so the same object comes back and the pointer held
    // in ada shows the new name.
    EXPECT_EQ(diarizer.enrollSpeaker(audioOf({1, 1, 0}), std::nullopt, "Bea", true), ada);
    EXPECT_EQ(ada->description(), "Bea");

    // A whole recording keeping enrolled speakers puts her turns under her name.
    const auto timeline =
        diarizer.processComplete(audioOf(conversation), std::nullopt, true, true, nullptr);
    EXPECT_EQ(timeline->speakers().at(0), ada);
    EXPECT_EQ(finalizedTurns(*timeline), conversationTurns);
    FixedTableDiarizer rebuilt(FixedTableDiarizer::WholeRecording::rebuild);
    // Two frames of code 2 put Cy in slot 1. The recording is then processed without keeping
    // speakers, so slot 1 is filled by a fresh, unnamed speaker described by its index.
    rebuilt.enrollSpeaker(audioOf({2, 2}), std::nullopt, "Cy", false);
    EXPECT_EQ(rebuilt.processComplete(audioOf(conversation), std::nullopt, false, true, nullptr)
                  ->speakers()
                  .at(1)
                  ->description(),
              "Speaker 1");
}

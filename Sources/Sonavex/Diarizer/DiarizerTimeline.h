#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/DiarizerSpeaker.h"
#include "Sonavex/Diarizer/DiarizerTimelineRecords.h"

namespace sonavex {

// The thread-safe store into which a streaming diarizer publishes per-frame speaker
// probabilities, chunk by chunk: the finalized probabilities (only the most recent ones when
// `maxStoredFrames` is set), the tentative ones after them, one DiarizerSpeaker per occupied
// slot with its finalized and tentative segments, and the segmenter's state per slot. Finalized
// segments are only appended to; tentative ones are made anew for every chunk. The segmenter's
// state is kept only for the slots that have spoken or been given a speaker, and a chunk
// walks only the slots that speak in it or have a run open, so what a timeline holds and does
// grows with the speakers seen and the predictions given, not with its slot count.
//
// Any thread may call any operation. Every public operation takes the timeline's lock once for
// its whole run (but config and speakerCapacity, which read fixed data); the underscore forms
// expect it held and never take it, for callers that combine steps under lock(). Lock order: the
// timeline's lock, then at most one speaker's lock at a time; predicates run under the timeline's
// lock and must not call the timeline. Operations are virtual, so that a diarizer may refine them.
class DiarizerTimeline {
  public:
    using SegmentScratch = DiarizerTimelineSegmentScratch;
    using KeptOnReset = DiarizerKeptOnReset;

    class Snapshot {
      public:
        std::map<std::int64_t, DiarizerSpeaker::Snapshot> speakers;
        std::vector<float> finalizedPredictions;
        std::vector<float> tentativePredictions;
        std::int64_t numFinalizedFrames = 0;

      private:
        friend class DiarizerTimeline;
        std::map<std::int64_t, SegmentScratch> scratches;
    };

    struct ConfiguredSnapshot {
        DiarizerTimelineConfig config;
        Snapshot snapshot;
    };

    // Throws std::invalid_argument for a configuration that DiarizerTimelineConfig::validate
    // refuses.
    explicit DiarizerTimeline(DiarizerTimelineConfig config);
    // Predictions, frame count and segmenter state from the snapshot; its speakers only when the
    // configuration stores segments (each a new speaker with the snapshot's name, slot and
    // segments).
    DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config);
    explicit DiarizerTimeline(const ConfiguredSnapshot& snapshot);
    // A timeline rebuilt from whole prediction lists (rebuild without keeping speakers). Throws
    // DiarizerTimelineError for misaligned counts.
    DiarizerTimeline(std::vector<float> finalizedPredictions,
                     std::vector<float> tentativePredictions, DiarizerTimelineConfig config,
                     bool isComplete);
    DiarizerTimeline(std::vector<float> allPredictions, DiarizerTimelineConfig config,
                     bool isComplete);
    virtual ~DiarizerTimeline() = default;

    DiarizerTimeline(const DiarizerTimeline&) = delete;
    DiarizerTimeline& operator=(const DiarizerTimeline&) = delete;

    const DiarizerTimelineConfig& config() const { return config_; }
    std::int64_t speakerCapacity() const { return config_.numSpeakers; }
    // The timeline's lock, for callers of the underscore forms.
    std::mutex& lock() const { return mutex_; }

    virtual std::vector<float> finalizedPredictions() const;
    virtual std::vector<float> tentativePredictions() const;
    // Frames finalized since construction or the last reset, trimmed ones included.
    virtual std::int64_t numFinalizedFrames() const;
    virtual std::int64_t numTentativeFrames() const;
    virtual std::int64_t numFrames() const;
    virtual std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>> speakers() const;
    virtual bool hasSegments() const;
    virtual float finalizedDuration() const;
    virtual float tentativeDuration() const;
    virtual float duration() const;

    // Adds a chunk starting at the current frame. Throws DiarizerTimelineError for a count that
    // is not a multiple of the slot count, before anything changes.
    virtual DiarizerTimelineUpdate addPredictions(std::vector<float> finalizedPredictions,
                                                  std::vector<float> tentativePredictions);
    virtual DiarizerTimelineUpdate addChunk(const DiarizerChunkResult& chunk);
    // The chunk's frames are numbered from the timeline's own frame count, whatever its
    // startFrame says. A finalizedFrameCount that is negative or would carry the count past
    // DiarizerTimelineConfig::mostFrames throws std::invalid_argument, before anything changes, and
    // so do tentative frames that would carry it past once finalized.
    virtual DiarizerTimelineUpdate _addChunkUnlocked(const DiarizerChunkResult& chunk);

    // Makes every tentative frame and segment finalized (the segments keep their isFinalized
    // value) and starts the segmenter afresh, so that nothing finalized is finalized again.
    virtual void finalize();
    virtual void _finalizeUnlocked();

    // Empties the predictions and the segmenter state; kept speakers stay in their slots with
    // their names and no segments.
    virtual void resetKeepingSpeakersWhere(
        const std::function<bool(const DiarizerSpeaker&)>& predicate);
    virtual void reset(bool keepingSpeakers);
    virtual void _resetUnlocked(bool keepingSpeakers);

    // Resets and segments the whole lists anew from frame 0; a complete rebuild then finalizes,
    // so its tentative segments end up in the finalized lists. Throws DiarizerTimelineError
    // before any change.
    virtual DiarizerTimelineUpdate rebuild(std::vector<float> finalizedPredictions,
                                           std::vector<float> tentativePredictions,
                                           bool keepingSpeakers, bool isComplete);

    // Back to the snapshot's predictions and segmenter state; speakers in its slots take its
    // slot and segments (and name unless kept); slots it has that are empty now stay empty, and
    // speakers in slots it lacks are removed unless kept.
    virtual void rollback(const Snapshot& snapshot, bool keepingSpeakers);
    virtual Snapshot takeSnapshot() const;

    // Names the speaker in the slot (the lowest free one when none is given), creating one when
    // the slot is empty; none for a slot outside the timeline or no free slot.
    virtual std::shared_ptr<DiarizerSpeaker> upsertSpeaker(const std::optional<std::string>& name,
                                                           std::optional<std::int64_t> atIndex);
    // Puts the speaker in the slot (chosen the same way), replacing its occupant. With
    // `transferCurrentSegment` the occupant's last segment moves over when the slot is speaking
    // and the segment starts at or after the current run's start; without, the slot's segmenter
    // starts afresh.
    virtual std::shared_ptr<DiarizerSpeaker> upsertSpeaker(std::shared_ptr<DiarizerSpeaker> speaker,
                                                           std::optional<std::int64_t> atIndex,
                                                           bool transferCurrentSegment);
    // Takes the slot's speaker out (none for an empty slot or one outside the timeline).
    virtual std::shared_ptr<DiarizerSpeaker> removeSpeaker(std::int64_t atIndex,
                                                           bool clearCurrentSegment);

    // The stored finalized value of a slot at an absolute frame; NaN for frames trimmed away or
    // not finalized yet, and slots outside the timeline.
    virtual float probability(std::int64_t speaker, std::int64_t frame) const;
    // The tentative value; NaN outside the tentative frames and slots.
    virtual float tentativeProbability(std::int64_t speaker, std::int64_t frame) const;

  private:
    class Emitter;

    void updateSegments(const std::vector<float>& predictions, bool isFinalized,
                        bool addTrailingTentative, std::vector<DiarizerSegment>& finalizedSegments,
                        std::vector<DiarizerSegment>& tentativeSegments);
    void trimPredictions();
    // The finalized values kept, past those trimmed away but not erased yet.
    std::span<const float> storedFinalized() const;
    void verifyPredictionCounts(const std::vector<float>& finalized,
                                const std::vector<float>& tentative) const;
    // The slot a call names or, when it names none, the lowest free one; none when out of range.
    std::optional<std::int64_t> chosenSlot(std::optional<std::int64_t> atIndex) const;
    std::int64_t framesIn(const std::vector<float>& predictions) const;
    // The slot's segmenter state, made when the slot has none yet.
    SegmentScratch& scratchOf(std::int64_t slot);
    // Into walkedSlots_, in increasing order: the slots above the onset threshold somewhere in
    // the predictions, and those whose state holds a run or a pending segment.
    void gatherSlotsToWalk(std::span<const float> predictions);

    mutable std::mutex mutex_;
    const DiarizerTimelineConfig config_;
    std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>> speakers_;
    std::vector<float> finalizedPredictions_;
    std::size_t trimmedValues_ = 0;
    std::vector<float> tentativePredictions_;
    std::int64_t finalizedCursorFrame_ = 0;
    // By slot, for the slots seen; a slot without one is in the initial state.
    std::map<std::int64_t, SegmentScratch> scratches_;
    // The slots a chunk walks, and their marks while they are gathered; both reused.
    std::vector<std::int64_t> walkedSlots_;
    std::vector<char> slotMarks_;
};

}  // namespace sonavex

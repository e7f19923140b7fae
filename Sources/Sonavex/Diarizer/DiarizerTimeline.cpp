/*
 * Turns per-frame speaker probabilities into stored predictions and speech segments, one speaker
 * slot at a time. A chunk is checked, its finalized rows are stored and segmented at the frame
 * cursor, the cursor advances, and its tentative rows are then segmented from there. Segmentation
 * state that must outlive a chunk sits in scratches_, one entry per slot, and is carried forward
 * by finalized rows but not by tentative ones. The public methods take the timeline's mutex, and
 * the helpers they call expect it to be held already. Speaker locks are taken inside the
 * timeline's lock, so code holding a speaker's lock must not call in here.
 */
#include "Sonavex/Diarizer/DiarizerTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "Sonavex/Diarizer/TimelineSegmenter.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

// Answer of the probability lookups for a frame or speaker outside the stored range. NaN compares
// unequal even to itself, so callers must test it with std::isnan and not with ==.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Lets the constructors validate inside the initializer of config_: if validate() throws, the
// constructor is left before its body runs and no timeline comes to exist.
DiarizerTimelineConfig checked(DiarizerTimelineConfig config) {
    config.validate();
    return config;
}

// (frame − cursor) × slots, or none when it does not fit in 64 bits.
std::optional<std::int64_t> rowOffset(std::int64_t frame, std::int64_t cursor, std::int64_t slots) {
    // With a cursor of 10 and 4 slots, frame 12 gives 8 and frame 7 gives -12. A negative offset
    // is a valid result and means a row before the cursor; the caller decides whether it is in
    // range.
    const auto difference = ConfigChecks::checkedDifference(frame, cursor);
    return difference ? ConfigChecks::checkedProduct({*difference, slots}) : std::nullopt;
}

}  // namespace

// Turns the segmenter's emissions into segments: recorded in the slot's speaker (made when the
// slot is empty) when the timeline stores segments, and collected for the update.
class DiarizerTimeline::Emitter final : public TimelineSegmentSink {
  public:
    // Holds references to the timeline and to the caller's two lists, so it must not outlive the
    // updateSegments() call that makes it. It changes speakers_ without locking, relying on the
    // lock that call already runs under.
    Emitter(DiarizerTimeline& timeline, std::vector<DiarizerSegment>& finalized,
            std::vector<DiarizerSegment>& tentative)
        : timeline_(timeline), finalized_(finalized), tentative_(tentative) {}

    void emit(std::int64_t slot, std::int64_t startFrame, std::int64_t endFrame, float activitySum,
              std::int64_t activeFrameCount, bool isFinalized) override {
        // The mean activity over the active frames: a sum of 2.4 over 3 frames gives 0.8. A count
        // of 0 gives 0 instead of a division by zero.
        const float activity =
            activeFrameCount < 1 ? 0.0f : activitySum / static_cast<float>(activeFrameCount);
        DiarizerSegment segment(slot, startFrame, endFrame, isFinalized,
                                timeline_.config_.frameDurationSeconds, activity);
        if (timeline_.config_.storeSegments) {
            // Indexing the map adds a null entry for a slot that has no speaker, and the check
            // below fills it at once. Taking it by reference is what puts the new speaker into the
            // map.
            auto& speaker = timeline_.speakers_[slot];
            if (!speaker) {
                speaker = std::make_shared<DiarizerSpeaker>(platform::system::UUID::random(), slot);
            }
            // The speaker gets a copy, because the same segment is moved into the update's list
            // afterwards. The update therefore reports segments even when the timeline does not
            // store them.
            speaker->append(segment);
        }
        (isFinalized ? finalized_ : tentative_).push_back(std::move(segment));
    }

  private:
    DiarizerTimeline& timeline_;
    std::vector<DiarizerSegment>& finalized_;
    std::vector<DiarizerSegment>& tentative_;
};

DiarizerTimeline::DiarizerTimeline(DiarizerTimelineConfig config) : config_(checked(config)) {}

DiarizerTimeline::DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config)
    : config_(checked(config)),
      finalizedPredictions_(snapshot.finalizedPredictions),
      tentativePredictions_(snapshot.tentativePredictions),
      finalizedCursorFrame_(snapshot.numFinalizedFrames),
      scratches_(snapshot.scratches) {
    // The snapshot may come from a timeline with more slots. With 4 speakers configured,
    // lower_bound(4) finds the first state for slot 4 or above, and everything from there on is
    // dropped.
    scratches_.erase(scratches_.lower_bound(config_.numSpeakers), scratches_.end());
    if (config_.storeSegments) {
        for (const auto& [slot, speaker] : snapshot.speakers) {
            // Builds new speaker objects from the saved state, so this timeline shares no speaker
            // with the one the snapshot was taken from.
            speakers_.emplace(slot, std::make_shared<DiarizerSpeaker>(speaker));
        }
    }
}

DiarizerTimeline::DiarizerTimeline(const ConfiguredSnapshot& snapshot)
    : DiarizerTimeline(snapshot.snapshot, snapshot.config) {}

// The delegated constructor validates the configuration first; rebuild() then relies on its slot
// count to check and split the predictions.
DiarizerTimeline::DiarizerTimeline(std::vector<float> finalizedPredictions,
                                   std::vector<float> tentativePredictions,
                                   DiarizerTimelineConfig config, bool isComplete)
    : DiarizerTimeline(config) {
    rebuild(std::move(finalizedPredictions), std::move(tentativePredictions), false, isComplete);
}

// Passes the predictions on as finalized rows with an empty tentative list.
DiarizerTimeline::DiarizerTimeline(std::vector<float> allPredictions, DiarizerTimelineConfig config,
                                   bool isComplete)
    : DiarizerTimeline(std::move(allPredictions), {}, config, isComplete) {}

// Values are laid out row by row, one per slot, so 12 values with 4 slots make 3 frames. Zero
// slots would divide by zero and count as no frames.
std::int64_t DiarizerTimeline::framesIn(const std::vector<float>& predictions) const {
    return config_.numSpeakers == 0
               ? 0
               : static_cast<std::int64_t>(predictions.size()) / config_.numSpeakers;
}

// Returns the rows still kept. After trimming these are the latest ones, so there may be fewer of
// them than numFinalizedFrames() reports.
std::vector<float> DiarizerTimeline::finalizedPredictions() const {
    std::lock_guard guard(mutex_);
    const auto stored = storedFinalized();
    return {stored.begin(), stored.end()};
}

std::vector<float> DiarizerTimeline::tentativePredictions() const {
    std::lock_guard guard(mutex_);
    return tentativePredictions_;
}

// The cursor counts the finalized frames since the last reset, including those whose values have
// been trimmed, and so cannot be derived from the size of the stored predictions.
std::int64_t DiarizerTimeline::numFinalizedFrames() const {
    std::lock_guard guard(mutex_);
    return finalizedCursorFrame_;
}

std::int64_t DiarizerTimeline::numTentativeFrames() const {
    std::lock_guard guard(mutex_);
    return framesIn(tentativePredictions_);
}

std::int64_t DiarizerTimeline::numFrames() const {
    std::lock_guard guard(mutex_);
    return finalizedCursorFrame_ + framesIn(tentativePredictions_);
}

// The map is a copy but its pointers are shared: adding to the copy does not touch the timeline,
// while renaming a speaker found in it does.
std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>> DiarizerTimeline::speakers() const {
    std::lock_guard guard(mutex_);
    return speakers_;
}

bool DiarizerTimeline::hasSegments() const {
    std::lock_guard guard(mutex_);
    for (const auto& [slot, speaker] : speakers_) {
        if (speaker->hasSegments()) {
            return true;
        }
    }
    return false;
}

float DiarizerTimeline::finalizedDuration() const {
    std::lock_guard guard(mutex_);
    return config_.frameDurationSeconds * static_cast<float>(finalizedCursorFrame_);
}

float DiarizerTimeline::tentativeDuration() const {
    std::lock_guard guard(mutex_);
    return config_.frameDurationSeconds * static_cast<float>(framesIn(tentativePredictions_));
}

// Both counts are read under one lock. Calling finalizedDuration() and tentativeDuration() in turn
// could see a chunk land in between.
float DiarizerTimeline::duration() const {
    std::lock_guard guard(mutex_);
    return config_.frameDurationSeconds *
           static_cast<float>(finalizedCursorFrame_ + framesIn(tentativePredictions_));
}

DiarizerTimelineUpdate DiarizerTimeline::addPredictions(std::vector<float> finalizedPredictions,
                                                        std::vector<float> tentativePredictions) {
    // The lock spans reading the cursor and adding the chunk, so no other call can move the cursor
    // in between. The frame counts are taken first because the vectors are moved from below.
    std::lock_guard guard(mutex_);
    const std::int64_t finalizedFrames = framesIn(finalizedPredictions);
    const std::int64_t tentativeFrames = framesIn(tentativePredictions);
    return _addChunkUnlocked(DiarizerChunkResult(finalizedCursorFrame_,
                                                 std::move(finalizedPredictions), finalizedFrames,
                                                 std::move(tentativePredictions), tentativeFrames));
}

DiarizerTimelineUpdate DiarizerTimeline::addChunk(const DiarizerChunkResult& chunk) {
    std::lock_guard guard(mutex_);
    return _addChunkUnlocked(chunk);
}

DiarizerTimelineUpdate DiarizerTimeline::_addChunkUnlocked(const DiarizerChunkResult& chunk) {
    // This check and the two range checks come before any change, so a rejected chunk leaves
    // predictions, speakers and cursor as they were.
    verifyPredictionCounts(chunk.finalizedPredictions, chunk.tentativePredictions);
    // The bound is the room left, mostFrames minus the cursor. Comparing the count with it avoids
    // adding a possibly huge count to the cursor, which could overflow.
    ConfigChecks::requireWithin(
        chunk.finalizedFrameCount, 0, DiarizerTimelineConfig::mostFrames - finalizedCursorFrame_,
        "finalizedFrameCount", [&] {
            return std::invalid_argument("a chunk of " + std::to_string(chunk.finalizedFrameCount) +
                                         " finalized frames cannot follow frame " +
                                         std::to_string(finalizedCursorFrame_));
        });
    // The tentative frames are finalized as they stand (finalize()): they must fit after the
    // finalized ones too, or finalizing them would carry the count past the most frames.
    const std::int64_t tentativeFrames = framesIn(chunk.tentativePredictions);
    ConfigChecks::requireWithin(
        tentativeFrames, 0,
        DiarizerTimelineConfig::mostFrames - finalizedCursorFrame_ - chunk.finalizedFrameCount,
        "tentativeFrames", [&] {
            return std::invalid_argument(
                "a chunk's " + std::to_string(tentativeFrames) +
                " tentative frames cannot follow frame " +
                std::to_string(finalizedCursorFrame_ + chunk.finalizedFrameCount));
        });
    // An unset limit also compares unequal to 0, so it stores the rows without bound. A limit of 0
    // skips the store altogether, and the segments are still made from the chunk itself.
    if (config_.maxStoredFrames != 0) {
        finalizedPredictions_.insert(finalizedPredictions_.end(),
                                     chunk.finalizedPredictions.begin(),
                                     chunk.finalizedPredictions.end());
        trimPredictions();
    }
    // Tentative rows are replaced, not appended: they stand for the frames after the cursor until
    // the next chunk supplies its own version of them.
    tentativePredictions_.assign(chunk.tentativePredictions.begin(),
                                 chunk.tentativePredictions.end());
    // Clears the speakers of all slots, including those silent in this chunk, or an outdated
    // tentative segment would linger. The capacity is kept because the lists are usually filled
    // again right away.
    for (const auto& [slot, speaker] : speakers_) {
        speaker->clearTentative(true);
    }
    DiarizerTimelineUpdate update;
    // This pass must run before the cursor moves, since updateSegments() places the first row at
    // the cursor. With the cursor at 100 and 10 finalized frames, these rows are frames 100 to 109
    // and the tentative rows start at 110.
    updateSegments(chunk.finalizedPredictions, true, false, update.finalizedSegments,
                   update.tentativeSegments);
    finalizedCursorFrame_ += chunk.finalizedFrameCount;
    // Starts from the state the finalized pass left, so speech that is still open runs on into the
    // tentative rows. The state reached here is thrown away, which lets the next chunk continue
    // from the last finalized frame.
    updateSegments(chunk.tentativePredictions, false, true, update.finalizedSegments,
                   update.tentativeSegments);
    update.chunkResult = chunk;
    return update;
}

void DiarizerTimeline::finalize() {
    std::lock_guard guard(mutex_);
    _finalizeUnlocked();
}

void DiarizerTimeline::_finalizeUnlocked() {
    finalizedPredictions_.insert(finalizedPredictions_.end(), tentativePredictions_.begin(),
                                 tentativePredictions_.end());
    // The cursor must advance before the tentative list is cleared, because the frame count is
    // taken from that list.
    finalizedCursorFrame_ += framesIn(tentativePredictions_);
    tentativePredictions_.clear();
    for (const auto& [slot, speaker] : speakers_) {
        speaker->finalize();
    }
    // The former tentative segments came from this state: left as it was, the next chunk would
    // close the same speech a second time.
    for (auto& [slot, scratch] : scratches_) {
        scratch = SegmentScratch{};
    }
    // Trimming comes last because the tentative rows were appended without regard to the limit.
    // With a limit of 0 it removes them all again.
    trimPredictions();
}

// The predicate sees the speakers before their segments are cleared, so it can judge them by their
// speech. It runs under the timeline's lock and so must not call back into the timeline.
void DiarizerTimeline::resetKeepingSpeakersWhere(
    const std::function<bool(const DiarizerSpeaker&)>& predicate) {
    std::lock_guard guard(mutex_);
    std::erase_if(speakers_, [&](const auto& entry) { return !predicate(*entry.second); });
    _resetUnlocked(true);
}

void DiarizerTimeline::reset(bool keepingSpeakers) {
    std::lock_guard guard(mutex_);
    _resetUnlocked(keepingSpeakers);
}

void DiarizerTimeline::_resetUnlocked(bool keepingSpeakers) {
    finalizedPredictions_.clear();
    // Must return to 0 together with the cleared vector: storedFinalized() skips this many values,
    // and an old count would reach past the end.
    trimmedValues_ = 0;
    tentativePredictions_.clear();
    finalizedCursorFrame_ = 0;
    // State is reset even when speakers are kept. Otherwise speech open before the reset would be
    // closed against frame numbers that start again at 0.
    for (auto& [slot, scratch] : scratches_) {
        scratch = SegmentScratch{};
    }
    if (!keepingSpeakers) {
        speakers_.clear();
        return;
    }
    // Kept speakers hold on to their name and slot but lose their segments, whose frames belong to
    // the old numbering.
    for (const auto& [slot, speaker] : speakers_) {
        speaker->reset();
    }
}

DiarizerTimelineUpdate DiarizerTimeline::rebuild(std::vector<float> finalizedPredictions,
                                                 std::vector<float> tentativePredictions,
                                                 bool keepingSpeakers, bool isComplete) {
    std::lock_guard guard(mutex_);
    // Checked before the reset, so misaligned input throws while the old contents are still
    // intact.
    verifyPredictionCounts(finalizedPredictions, tentativePredictions);
    _resetUnlocked(keepingSpeakers);
    // Copied, not moved: the parameters are still needed for segmentation and are handed to the
    // update's chunk result at the end.
    finalizedPredictions_ = finalizedPredictions;
    trimmedValues_ = 0;
    tentativePredictions_ = tentativePredictions;
    DiarizerTimelineUpdate update;
    // The reset has set the cursor to 0, so the finalized rows are segmented from frame 0 and the
    // tentative rows from the first frame after them.
    updateSegments(finalizedPredictions, true, false, update.finalizedSegments,
                   update.tentativeSegments);
    const std::int64_t finalizedFrames = framesIn(finalizedPredictions);
    finalizedCursorFrame_ = finalizedFrames;
    updateSegments(tentativePredictions, false, true, update.finalizedSegments,
                   update.tentativeSegments);
    // Completing turns the tentative rows and segments into finalized ones inside the timeline.
    // The update was filled before this step and still lists its tentative segments as tentative.
    if (isComplete) {
        _finalizeUnlocked();
    } else {
        trimPredictions();
    }
    const std::int64_t tentativeFrames = framesIn(tentativePredictions);
    update.chunkResult = DiarizerChunkResult(0, std::move(finalizedPredictions), finalizedFrames,
                                             std::move(tentativePredictions), tentativeFrames);
    return update;
}

// Speakers found in both the timeline and the snapshot are restored in place, so pointers held by
// callers go on naming the same objects. With keepingSpeakers they keep their current names, and
// speakers added since the snapshot stay.
void DiarizerTimeline::rollback(const Snapshot& snapshot, bool keepingSpeakers) {
    std::lock_guard guard(mutex_);
    finalizedPredictions_ = snapshot.finalizedPredictions;
    // A snapshot holds just the untrimmed values, so none at the front are to be skipped.
    trimmedValues_ = 0;
    tentativePredictions_ = snapshot.tentativePredictions;
    finalizedCursorFrame_ = snapshot.numFinalizedFrames;
    scratches_ = snapshot.scratches;
    scratches_.erase(scratches_.lower_bound(config_.numSpeakers), scratches_.end());
    for (const auto& [slot, saved] : snapshot.speakers) {
        const auto current = speakers_.find(slot);
        if (current != speakers_.end()) {
            current->second->rollback(saved, keepingSpeakers);
        }
    }
    if (!keepingSpeakers) {
        std::erase_if(speakers_,
                      [&](const auto& entry) { return !snapshot.speakers.contains(entry.first); });
    }
}

// One lock covers predictions, cursor, segmentation state and speakers, so they all belong to the
// same moment. Each speaker's own lock is taken briefly inside it.
DiarizerTimeline::Snapshot DiarizerTimeline::takeSnapshot() const {
    std::lock_guard guard(mutex_);
    Snapshot snapshot;
    for (const auto& [slot, speaker] : speakers_) {
        snapshot.speakers.emplace(slot, speaker->takeSnapshot());
    }
    const auto stored = storedFinalized();
    snapshot.finalizedPredictions.assign(stored.begin(), stored.end());
    snapshot.tentativePredictions = tentativePredictions_;
    snapshot.numFinalizedFrames = finalizedCursorFrame_;
    snapshot.scratches = scratches_;
    return snapshot;
}

// An explicit index is accepted even when the slot is occupied; the caller decides what happens to
// the occupant. Without one the lowest free slot is taken: with 0 and 2 occupied, that is slot 1.
// None means out of range or full.
std::optional<std::int64_t> DiarizerTimeline::chosenSlot(
    std::optional<std::int64_t> atIndex) const {
    if (atIndex) {
        if (*atIndex < 0 || *atIndex >= config_.numSpeakers) {
            return std::nullopt;
        }
        return atIndex;
    }
    for (std::int64_t slot = 0; slot < config_.numSpeakers; ++slot) {
        if (!speakers_.contains(slot)) {
            return slot;
        }
    }
    return std::nullopt;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::upsertSpeaker(
    const std::optional<std::string>& name, std::optional<std::int64_t> atIndex) {
    std::lock_guard guard(mutex_);
    const auto slot = chosenSlot(atIndex);
    if (!slot) {
        return nullptr;
    }
    auto& speaker = speakers_[*slot];
    if (speaker) {
        // The occupant stays the same object with its segments, and a name of none removes the
        // name it had. This happens just for an explicit index, since a slot chosen automatically
        // is free.
        speaker->rename(name);
    } else {
        speaker = std::make_shared<DiarizerSpeaker>(platform::system::UUID::random(), *slot, name);
    }
    return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::upsertSpeaker(
    std::shared_ptr<DiarizerSpeaker> speaker, std::optional<std::int64_t> atIndex,
    bool transferCurrentSegment) {
    std::lock_guard guard(mutex_);
    const auto slot = chosenSlot(atIndex);
    if (!slot || !speaker) {
        return nullptr;
    }
    // May create an initial state for a slot that has not been walked yet, which behaves the same
    // as having none.
    SegmentScratch& scratch = scratchOf(*slot);
    if (transferCurrentSegment) {
        const auto occupant = speakers_.find(*slot);
        // There is something to hand over when speech is open in the slot and someone occupies it.
        // The state itself is left alone, so the speech goes on under the newcomer.
        if (scratch.speaking && occupant != speakers_.end()) {
            const std::int64_t runStart = scratch.startFrame;
            // One speaker lock at a time: the occupant's, then the newcomer's.
            const auto moved = occupant->second->popLastIf(
                [&](const DiarizerSegment& last) { return last.startFrame >= runStart; });
            if (moved) {
                speaker->append(*moved);
            }
        }
    } else {
        // Without a transfer the open speech is forgotten, so the newcomer is not credited with
        // speech that began before it took the slot.
        scratch = SegmentScratch{};
    }
    speakers_[*slot] = speaker;
    speaker->reassign(*slot);
    return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::removeSpeaker(std::int64_t atIndex,
                                                                 bool clearCurrentSegment) {
    std::lock_guard guard(mutex_);
    if (atIndex < 0 || atIndex >= config_.numSpeakers) {
        return nullptr;
    }
    // The state is cleared even when the slot has no speaker. If it is left alone, open speech
    // goes on, and its next stored segment makes a new unnamed speaker in this slot.
    if (const auto scratch = scratches_.find(atIndex);
        clearCurrentSegment && scratch != scratches_.end()) {
        scratch->second = SegmentScratch{};
    }
    const auto found = speakers_.find(atIndex);
    if (found == speakers_.end()) {
        return nullptr;
    }
    // The pointer is moved out before the entry is erased. The returned speaker keeps its segments
    // and its old slot number.
    auto removed = std::move(found->second);
    speakers_.erase(found);
    return removed;
}

float DiarizerTimeline::probability(std::int64_t speaker, std::int64_t frame) const {
    std::lock_guard guard(mutex_);
    const auto offset = rowOffset(frame, finalizedCursorFrame_, config_.numSpeakers);
    const auto values = storedFinalized();
    const auto stored = static_cast<std::int64_t>(values.size());
    // Counts back from the end of the stored rows, because trimming removes rows at the front.
    // With the cursor at 100, 4 slots and 80 stored values, frame 95 gives -20 + 80 = 60, so
    // speaker 2 is value 62. Frame 79 gives -4 and has been trimmed; frame 100 gives 80 and is not
    // finalized yet.
    const auto index = offset ? ConfigChecks::checkedSum({*offset, stored}) : std::nullopt;
    if (!index || *index < 0 || *index >= stored || speaker < 0 || speaker >= config_.numSpeakers) {
        return notANumber;
    }
    return values[static_cast<std::size_t>(*index + speaker)];
}

float DiarizerTimeline::tentativeProbability(std::int64_t speaker, std::int64_t frame) const {
    std::lock_guard guard(mutex_);
    // The frame number is absolute, not relative to the tentative rows. With the cursor at 100 and
    // 4 slots, frame 103 starts at value 12, so speaker 1 is value 13.
    const auto offset = rowOffset(frame, finalizedCursorFrame_, config_.numSpeakers);
    const auto stored = static_cast<std::int64_t>(tentativePredictions_.size());
    if (!offset || *offset < 0 || *offset >= stored || speaker < 0 ||
        speaker >= config_.numSpeakers) {
        return notANumber;
    }
    return tentativePredictions_[static_cast<std::size_t>(*offset + speaker)];
}

void DiarizerTimeline::updateSegments(const std::vector<float>& predictions, bool isFinalized,
                                      bool addTrailingTentative,
                                      std::vector<DiarizerSegment>& finalizedSegments,
                                      std::vector<DiarizerSegment>& tentativeSegments) {
    // Empty predictions still matter when a trailing tentative segment is wanted, since speech
    // left open by the finalized rows has to be reported. The slot check also protects
    // gatherSlotsToWalk(), whose row loop would not advance with 0 slots.
    if ((predictions.empty() && !addTrailingTentative) || config_.numSpeakers < 1) {
        return;
    }
    Emitter emitter(*this, finalizedSegments, tentativeSegments);
    // A slot in the initial state that never rises above the onset threshold emits nothing and
    // stays as it is, so only the others are walked.
    gatherSlotsToWalk(predictions);
    for (const std::int64_t slot : walkedSlots_) {
        auto& scratch = scratchOf(slot);
        auto walked = segmentSlot(config_, scratch, predictions, slot, finalizedCursorFrame_,
                                  isFinalized, addTrailingTentative, emitter);
        // Tentative rows may be replaced by the next chunk, so the state reached through them must
        // not become the starting point for it.
        if (isFinalized) {
            scratch = walked;
        }
    }
}

DiarizerTimeline::SegmentScratch& DiarizerTimeline::scratchOf(std::int64_t slot) {
    return scratches_[slot];
}

// Collects, once each, the slots with a value above the onset threshold and those with unfinished
// state. It needs whole rows, which verifyPredictionCounts() ensures, or the inner loop would read
// past the end.
void DiarizerTimeline::gatherSlotsToWalk(std::span<const float> predictions) {
    walkedSlots_.clear();
    const auto slots = static_cast<std::size_t>(config_.numSpeakers);
    for (std::size_t row = 0; row < predictions.size(); row += slots) {
        for (std::size_t slot = 0; slot < slots; ++slot) {
            // Written as a negated comparison so that a NaN value, which compares false, is passed
            // over like a quiet one.
            if (!(predictions[row + slot] > config_.onsetThreshold)) {
                continue;
            }
            if (slot >= slotMarks_.size()) {
                slotMarks_.resize(slot + 1);
            }
            // The mark keeps a slot that is active in many rows from being listed more than once.
            if (slotMarks_[slot] == 0) {
                slotMarks_[slot] = 1;
                walkedSlots_.push_back(static_cast<std::int64_t>(slot));
            }
        }
    }
    // A slot whose speech began in an earlier chunk may stay below the onset threshold now, yet
    // must be walked so that its speech can continue or close. Marks may cover fewer slots than
    // the states do, hence the size check.
    for (const auto& [slot, scratch] : scratches_) {
        const bool marked = std::cmp_less(slot, slotMarks_.size()) &&
                            slotMarks_[static_cast<std::size_t>(slot)] != 0;
        if (!marked && (scratch.speaking || scratch.hasSegment)) {
            walkedSlots_.push_back(slot);
        }
    }
    // The marks are kept between calls to avoid allocating them anew and must be all zero again on
    // leaving. Clearing just the listed slots is enough, because no others were set.
    for (const std::int64_t slot : walkedSlots_) {
        if (std::cmp_less(slot, slotMarks_.size())) {
            slotMarks_[static_cast<std::size_t>(slot)] = 0;
        }
    }
    // Slots were found in order of first activity; sorting makes the segments come out by
    // ascending slot, whatever the input looked like.
    std::sort(walkedSlots_.begin(), walkedSlots_.end());
}

// Drops the oldest finalized values beyond the limit by advancing trimmedValues_. With 10 frames
// of 4 slots allowed, 40 values are kept: if 48 are stored, the first 8 are skipped but stay in
// memory until 40 or more have gathered. No limit, or one too large for 64 bits, trims nothing.
void DiarizerTimeline::trimPredictions() {
    if (!config_.maxStoredFrames) {
        return;
    }
    const auto product = ConfigChecks::checkedProduct(
        {std::max<std::int64_t>(*config_.maxStoredFrames, 0), config_.numSpeakers});
    if (!product) {
        return;
    }
    const std::int64_t kept = *product;
    const auto stored = static_cast<std::int64_t>(finalizedPredictions_.size() - trimmedValues_);
    if (stored > kept) {
        trimmedValues_ += static_cast<std::size_t>(stored - kept);
    }
    // The values trimmed away are erased in one step once they outnumber those kept, so each
    // value moves about once however long the stream.
    if (trimmedValues_ > 0 && trimmedValues_ >= static_cast<std::size_t>(kept)) {
        finalizedPredictions_.erase(
            finalizedPredictions_.begin(),
            finalizedPredictions_.begin() + static_cast<std::ptrdiff_t>(trimmedValues_));
        trimmedValues_ = 0;
    }
}

// The view points into finalizedPredictions_, so it is valid just while the lock is held and the
// vector is unchanged; callers copy out what they return.
std::span<const float> DiarizerTimeline::storedFinalized() const {
    return std::span(finalizedPredictions_).subspan(trimmedValues_);
}

// With 4 slots, 10 values leave a remainder of 2 and are refused, while an empty list passes. With
// 0 slots nothing but an empty list is accepted, which also avoids a modulo by zero.
void DiarizerTimeline::verifyPredictionCounts(const std::vector<float>& finalized,
                                              const std::vector<float>& tentative) const {
    const auto misaligned = [&](const std::vector<float>& predictions) {
        const auto count = static_cast<std::int64_t>(predictions.size());
        return config_.numSpeakers == 0 ? count != 0 : count % config_.numSpeakers != 0;
    };
    if (misaligned(finalized)) {
        throw DiarizerTimelineError::misalignedFinalizedPredictions(
            static_cast<std::int64_t>(finalized.size()), config_.numSpeakers);
    }
    if (misaligned(tentative)) {
        throw DiarizerTimelineError::misalignedTentativePredictions(
            static_cast<std::int64_t>(tentative.size()), config_.numSpeakers);
    }
}

}  // namespace sonavex

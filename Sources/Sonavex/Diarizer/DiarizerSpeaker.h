#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/System/UUID.h"
#include "Sonavex/Diarizer/DiarizerTimelineRecords.h"

namespace sonavex {

// One occupied speaker slot of a diarization timeline: a name, the slot, and the slot's
// finalized and tentative segments. Every operation runs under the speaker's own lock (a
// non-recursive one), reads return copies, and none calls into a timeline, so a timeline may
// call a speaker while it holds its own lock. Shared through std::shared_ptr.
class DiarizerSpeaker {
  public:
    struct Snapshot {
        std::optional<std::string> name;
        std::int64_t index = 0;
        std::vector<DiarizerSegment> finalizedSegments;
        std::vector<DiarizerSegment> tentativeSegments;
    };

    DiarizerSpeaker(platform::system::UUID id, std::int64_t index,
                    std::optional<std::string> name = std::nullopt);
    // A speaker with a fresh id and the snapshot's name, slot and segments.
    explicit DiarizerSpeaker(const Snapshot& snapshot);
    virtual ~DiarizerSpeaker() = default;

    DiarizerSpeaker(const DiarizerSpeaker&) = delete;
    DiarizerSpeaker& operator=(const DiarizerSpeaker&) = delete;

    const platform::system::UUID& id() const { return id_; }

    virtual std::optional<std::string> name() const;
    virtual void setName(std::optional<std::string> name);
    virtual std::int64_t index() const;
    virtual void setIndex(std::int64_t index);
    virtual std::vector<DiarizerSegment> finalizedSegments() const;
    virtual void setFinalizedSegments(std::vector<DiarizerSegment> segments);
    virtual std::vector<DiarizerSegment> tentativeSegments() const;
    virtual void setTentativeSegments(std::vector<DiarizerSegment> segments);
    // The name, or "Speaker " and the slot.
    virtual std::string description() const;

    virtual bool hasSegments() const;
    virtual std::int64_t segmentCount() const;
    virtual std::int64_t finalizedSegmentCount() const;
    virtual std::int64_t tentativeSegmentCount() const;
    // The last tentative segment, else the last finalized one.
    virtual std::optional<DiarizerSegment> lastSegment() const;
    virtual float speechDuration() const;
    virtual float finalizedSpeechDuration() const;
    virtual float tentativeSpeechDuration() const;
    virtual std::int64_t numSpeechFrames() const;
    virtual std::int64_t numFinalizedSpeechFrames() const;
    virtual std::int64_t numTentativeSpeechFrames() const;

    virtual void rename(std::optional<std::string> name);
    virtual void reassign(std::int64_t slot);
    // Moves the tentative segments after the finalized ones; they keep their isFinalized value.
    virtual void finalize();
    // Empties both lists.
    virtual void reset();
    // The snapshot's slot and segments, and its name unless `keepingName`.
    virtual void rollback(const Snapshot& snapshot, bool keepingName);
    virtual Snapshot takeSnapshot() const;
    virtual void clearTentative(bool keepingCapacity);
    virtual void appendTentative(DiarizerSegment segment);
    virtual void appendFinalized(DiarizerSegment segment);
    // To the list the segment's isFinalized value names.
    virtual void append(DiarizerSegment segment);
    virtual std::optional<DiarizerSegment> popLastTentative();
    virtual std::optional<DiarizerSegment> popLastFinalized();
    virtual std::optional<DiarizerSegment> popLast(bool fromFinalized);
    // The last tentative segment, or when there is none the last finalized one.
    virtual std::optional<DiarizerSegment> popLast();
    // Removes the segment popLast() would when the predicate, given a copy of it under the lock,
    // says so. The predicate must not call into this speaker; what it throws passes through and
    // nothing is removed.
    virtual std::optional<DiarizerSegment> popLastIf(
        const std::function<bool(const DiarizerSegment&)>& predicate);

  private:
    mutable std::mutex mutex_;
    const platform::system::UUID id_;
    std::optional<std::string> name_;
    std::int64_t index_;
    std::vector<DiarizerSegment> finalized_;
    std::vector<DiarizerSegment> tentative_;
};

}  // namespace sonavex

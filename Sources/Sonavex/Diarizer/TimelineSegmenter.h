#pragma once

#include <cstdint>
#include <span>

#include "Sonavex/Diarizer/DiarizerTimelineRecords.h"

namespace sonavex {

// Where the segmenter hands the segments it closes.
class TimelineSegmentSink {
  public:
    virtual ~TimelineSegmentSink() = default;
    // A segment of `slot` over [startFrame, endFrame) whose counted frames add up to
    // `activitySum` over `activeFrameCount` frames; finalized in a finalized pass.
    virtual void emit(std::int64_t slot, std::int64_t startFrame, std::int64_t endFrame,
                      float activitySum, std::int64_t activeFrameCount, bool isFinalized) = 0;
};

// One block of frame-major predictions (`numSpeakers` values per frame, the first frame being
// `baseFrame`) walked for one slot with onset and offset hysteresis, pad frames, a minimum run
// and the merging of runs across short gaps, from the slot's scratch. Returns the scratch as the
// walk leaves it: a finalized pass emits its closed segments as finalized, and the pending one
// too when it ends before the block's end less `minFramesOff` and the pads; a tentative pass
// emits as tentative, and at the end the pending segment or, with `addTrailingTentative`, the run
// still open. Neither end is clamped: an onset at frame 0 with two pad frames starts at −2.
DiarizerTimelineSegmentScratch segmentSlot(const DiarizerTimelineConfig& config,
                                           DiarizerTimelineSegmentScratch scratch,
                                           std::span<const float> predictions, std::int64_t slot,
                                           std::int64_t baseFrame, bool isFinalized,
                                           bool addTrailingTentative, TimelineSegmentSink& sink);

}  // namespace sonavex

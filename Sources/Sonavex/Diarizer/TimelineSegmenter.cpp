/*
 * Turns one slot's frame probabilities into padded segments with a small state machine kept in the
 * scratch. The scratch holds two things apart: the pending segment (startFrame, endFrame and its
 * sums) and the run still open (the unmerged fields). A run that ends long enough is added to the
 * pending segment, and a later run either joins that segment or causes it to be emitted. Returning
 * the scratch lets the next block go on where this one stopped.
 */
#include "Sonavex/Diarizer/TimelineSegmenter.h"

namespace sonavex {

DiarizerTimelineSegmentScratch segmentSlot(const DiarizerTimelineConfig& config,
                                           DiarizerTimelineSegmentScratch w,
                                           std::span<const float> predictions, std::int64_t slot,
                                           std::int64_t baseFrame, bool isFinalized,
                                           bool addTrailingTentative, TimelineSegmentSink& sink) {
    const std::int64_t n = config.numSpeakers;
    const auto frames = static_cast<std::int64_t>(predictions.size()) / n;
    const std::int64_t blockEnd = baseFrame + frames;
    const std::int64_t padSum = config.onsetPadFrames + config.offsetPadFrames;
    const std::int64_t minimumSpan = padSum + config.minFramesOn;
    const auto act = [&](float p) { return evaluationFunction(config.activityType, p); };
    const auto emitPending = [&](bool finalized) {
        sink.emit(slot, w.startFrame, w.endFrame, w.activitySum, w.activeFrameCount, finalized);
    };

    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t frame = baseFrame + i;
        const float p = predictions[static_cast<std::size_t>(i * n + slot)];
        // With onset 0.6 and offset 0.4, a frame at 0.5 keeps a run open but cannot start one. A
        // value equal to the offset threshold continues the run; one equal to the onset threshold
        // does not begin it.
        if (w.speaking && p >= config.offsetThreshold) {
            w.unmergedActivitySum += act(p);
            w.unmergedActiveFrameCount += 1;
        } else if (w.speaking) {
            // Below the offset threshold, or NaN: the run ends.
            w.speaking = false;
            const std::int64_t end = frame + config.offsetPadFrames;
            // Both sides contain the pads, so this asks for at least minFramesOn frames in the
            // run. With pads 2 and 2 and minFramesOn 3, a run from frame 10 to a drop at 13 spans
            // 8 to 15 and passes; a drop at 12 gives 14 and fails.
            if (end >= w.unmergedStartFrame + minimumSpan) {
                w.endFrame = end;
                w.activitySum += w.unmergedActivitySum;
                w.activeFrameCount += w.unmergedActiveFrameCount;
                w.hasSegment = true;
            } else {
                // Too short: a pending segment the run had been merged into comes back as it was.
                w.hasSegment = w.endFrame >= w.startFrame + minimumSpan;
            }
        } else if (p > config.onsetThreshold) {
            // The run's start and sums stay apart from the pending segment until the run ends, so
            // a short run can be dropped without undoing anything.
            const std::int64_t start = frame - config.onsetPadFrames;
            w.speaking = true;
            w.unmergedStartFrame = start;
            w.unmergedActivitySum = act(p);
            w.unmergedActiveFrameCount = 1;
            if (!w.hasSegment) {
                w.startFrame = start;
            } else if (w.endFrame + config.minFramesOff >= start) {
                // Close enough: the new run extends the pending segment.
                w.hasSegment = false;
            } else {
                // With endFrame 15 and minFramesOff 4, a padded start at 19 still merges, while
                // one at 20 closes the old segment here.
                emitPending(isFinalized);
                w.hasSegment = false;
                w.startFrame = start;
                w.activitySum = 0;
                w.activeFrameCount = 0;
            }
        }
    }

    if (isFinalized) {
        // A pending segment near the block's end stays pending: the next block may extend it.
        if (w.hasSegment && w.endFrame < blockEnd - config.minFramesOff - padSum) {
            emitPending(true);
            w.hasSegment = false;
            w.activitySum = 0;
            w.activeFrameCount = 0;
        }
        return w;
    }
    if (w.hasSegment) {
        emitPending(false);
    } else if (w.speaking && addTrailingTentative) {
        // Treats the open run as if it ended with the block, without changing the scratch. For a
        // run that joined nothing both starts are equal and the two tests agree, so the inner else
        // is reached only with an earlier segment behind the run.
        const std::int64_t trailingEnd = blockEnd + config.offsetPadFrames;
        if (trailingEnd >= w.startFrame + minimumSpan) {
            if (trailingEnd >= w.unmergedStartFrame + minimumSpan) {
                sink.emit(slot, w.startFrame, trailingEnd, w.activitySum + w.unmergedActivitySum,
                          w.activeFrameCount + w.unmergedActiveFrameCount, false);
            } else {
                // The open run, merged into a pending segment, is still too short to show.
                sink.emit(slot, w.startFrame, w.endFrame, w.activitySum, w.activeFrameCount, false);
            }
        }
    }
    return w;
}

}  // namespace sonavex

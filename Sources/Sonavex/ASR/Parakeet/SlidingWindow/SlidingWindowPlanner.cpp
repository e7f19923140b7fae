/*
 * Computes window boundaries from sample counts alone and remembers no position. The caller holds
 * the centre start, passes it in, and takes nextCenterStart from each window for the next call.
 * regularWindow serves while audio arrives and flushWindow after it ends, while keepFrom tells
 * which older samples may be dropped in between.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowPlanner.h"

#include <algorithm>

#include "Sonavex/Shared/ASRConstants.h"

namespace sonavex {

SlidingWindowPlanner::SlidingWindowPlanner(const SlidingWindowAsrConfig& config)
    : chunk_(SlidingWindowAsrConfig::samples(config.chunkSeconds)),
      left_(SlidingWindowAsrConfig::samples(config.leftContextSeconds)),
      right_(SlidingWindowAsrConfig::samples(config.rightContextSeconds)) {}

std::optional<SlidingWindowPlanner::Window> SlidingWindowPlanner::regularWindow(
    std::int64_t centerStart, std::int64_t received) const {
    if (samplesUntilRegularWindow(centerStart, received) > 0) {
        return std::nullopt;
    }
    // With chunk 10, left 4 and right 2, centre start 10 gives the window [6, 22) and next centre
    // start 20. At centre start 0 the left context is clamped to 0.
    return Window{
        .start = std::max<std::int64_t>(centerStart - left_, 0),
        .end = centerStart + chunk_ + right_,
        .isLastChunk = false,
        .nextCenterStart = centerStart + chunk_,
    };
}

std::int64_t SlidingWindowPlanner::samplesUntilRegularWindow(std::int64_t centerStart,
                                                             std::int64_t received) const {
    return std::max<std::int64_t>(centerStart + chunk_ + right_ - received, 0);
}

std::optional<SlidingWindowPlanner::Window> SlidingWindowPlanner::flushWindow(
    std::int64_t centerStart, std::int64_t streamEnd) const {
    if (centerStart >= streamEnd) {
        return std::nullopt;
    }
    const std::int64_t chunkEnd = centerStart + std::min(streamEnd - centerStart, chunk_);
    const bool isLast = chunkEnd >= streamEnd;
    std::int64_t start = std::max<std::int64_t>(centerStart - left_, 0);
    if (isLast) {
        // A short last chunk gets more context on its left. With chunk 10 and left 4, centre start
        // 20 and stream end 23 give [9, 23) instead of [16, 23).
        start = std::min(start, std::max<std::int64_t>(chunkEnd - chunk_ - left_, 0));
    }
    return Window{
        .start = start,
        .end = chunkEnd,
        .isLastChunk = isLast,
        .nextCenterStart = chunkEnd,
    };
}

std::int64_t SlidingWindowPlanner::keepFrom(std::int64_t centerStart) const {
    // With chunk 10 and left 4, centre start 20 keeps from 6. The last flush window starts no
    // earlier than that, because its end lies past the centre start.
    return std::max<std::int64_t>(centerStart - left_ - chunk_, 0);
}

int SlidingWindowPlanner::frameOffset(std::int64_t windowStartSample) {
    return static_cast<int>(windowStartSample / ASRConstants::samplesPerEncoderFrame);
}

std::vector<int> SlidingWindowPlanner::applyGlobalFrameOffset(std::vector<int> frames,
                                                              std::int64_t windowStartSample) {
    const int offset = frameOffset(windowStartSample);
    if (offset == 0) {
        return frames;
    }
    for (int& frame : frames) {
        frame += offset;
    }
    return frames;
}

std::size_t SlidingWindowPlanner::firstContinuedToken(std::span<const int> frames,
                                                      std::int64_t windowStartSample) {
    constexpr std::size_t alwaysContinued = 16;
    const std::int64_t earliestFrame =
        frameOffset(windowStartSample) -
        ASRConstants::maxModelSamples / ASRConstants::samplesPerEncoderFrame;
    std::size_t first = frames.size();
    // Scans from the newest token back to the first one that is too old. Tokens with frame -1 do
    // not stop the scan.
    while (first > 0 && (frames[first - 1] < 0 || frames[first - 1] >= earliestFrame)) {
        --first;
    }
    // With 16 tokens or fewer the result is 0, so all of them are continued.
    return std::min(first, frames.size() - std::min(frames.size(), alwaysContinued));
}

}  // namespace sonavex

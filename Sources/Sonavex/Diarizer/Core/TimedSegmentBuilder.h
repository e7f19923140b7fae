#pragma once

#include <array>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/DiarizerTypes.h"
#include "Sonavex/Diarizer/Segmentation/SegmentationProcessor.h"

namespace sonavex {

// The frame grid of one chunk: frame f starts at start + f × step seconds.
struct SlidingWindow {
    double start = 0;
    double duration = SegmentationProcessor::frameDurationSeconds;
    double step = SegmentationProcessor::frameStepSeconds;
};

// What the turns of one chunk are made from: per local speaker its embedding, the id of the
// database speaker it was assigned to (empty when none) and its activity in frames.
struct ChunkSpeakers {
    std::vector<std::vector<float>> embeddings;
    std::array<std::string, localSpeakerCount> speakerIds;
    std::array<float, localSpeakerCount> activities{};
};

// The speaker turns of one chunk, sorted by start (a stable sort: equal starts keep slot, then
// time order). A local speaker with an activity of at least `minActiveFramesCount` takes part;
// its frame counts as active above 0.15 when another speaker exceeds 0.3 in it, else above 0.3.
// Each run of active frames [a, b) is a turn from start + a × step to start + b × step (a run
// still active at the last frame ends at F × step), emitted when the speaker was assigned and
// the turn, in single precision, lasts at least `minSpeechDuration`. Its quality is
// (activity ÷ (b − a)) × min(‖embedding‖ ÷ 10, 1), not clipped.
std::vector<TimedSpeakerSegment> createTimedSegments(const DecodedSegmentation& binarizedSegments,
                                                     const SlidingWindow& slidingWindow,
                                                     const ChunkSpeakers& speakers,
                                                     float minActiveFramesCount,
                                                     float minSpeechDuration);

}  // namespace sonavex

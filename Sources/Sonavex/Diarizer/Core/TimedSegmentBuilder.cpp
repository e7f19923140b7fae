/*
 * Turns one chunk's frame activity into timed speaker turns. Each local speaker with enough total
 * activity is scanned frame by frame, its runs of active frames are closed into half-open ranges,
 * and each range is converted to seconds, filtered and scored. The turns of all speakers are
 * sorted together only at the end.
 */
#include "Sonavex/Diarizer/Core/TimedSegmentBuilder.h"

#include <algorithm>
#include <cmath>

#include "Platform/DSP/VectorProducts.h"

namespace sonavex {

namespace {

// Whether the speaker counts as active in the frame: above 0.15 next to another speaker
// above 0.3, above 0.3 otherwise.
bool isActive(const DecodedSegmentation& segmentation, std::int64_t frame, std::int64_t speaker) {
    // With activities 0.2 and 0.5 the first speaker is active, since the other exceeds 0.3; with
    // 0.2 alone it is not.
    bool othersSpeak = false;
    for (std::int64_t other = 0; other < localSpeakerCount; ++other) {
        othersSpeak =
            othersSpeak || (other != speaker && segmentation.activity(frame, other) > 0.3f);
    }
    return segmentation.activity(frame, speaker) > (othersSpeak ? 0.15f : 0.3f);
}

}  // namespace

std::vector<TimedSpeakerSegment> createTimedSegments(const DecodedSegmentation& binarizedSegments,
                                                     const SlidingWindow& slidingWindow,
                                                     const ChunkSpeakers& speakers,
                                                     float minActiveFramesCount,
                                                     float minSpeechDuration) {
    std::vector<TimedSpeakerSegment> turns;
    const std::int64_t frames = binarizedSegments.frameCount();
    for (std::int64_t speaker = 0; speaker < localSpeakerCount; ++speaker) {
        const auto slot = static_cast<std::size_t>(speaker);
        const float activity = speakers.activities[slot];
        // The negated comparison also skips a speaker whose activity is NaN.
        if (!(activity >= minActiveFramesCount)) {
            continue;
        }
        const std::string& speakerId = speakers.speakerIds[slot];
        const bool hasEmbedding = slot < speakers.embeddings.size();
        const float norm =
            hasEmbedding ? std::sqrt(platform::dsp::sumOfSquares(speakers.embeddings[slot])) : 0.0f;
        const auto emit = [&](std::int64_t first, std::int64_t end) {
            // Times are computed in double and narrowed once, so the step's rounding does not
            // build up along the chunk.
            const auto start = static_cast<float>(slidingWindow.start +
                                                  static_cast<double>(first) * slidingWindow.step);
            const auto stop = static_cast<float>(slidingWindow.start +
                                                 static_cast<double>(end) * slidingWindow.step);
            // This test must precede the use of embeddings[slot] below, which exists only when
            // hasEmbedding is true.
            if (speakerId.empty() || !hasEmbedding || !(stop - start >= minSpeechDuration)) {
                return;
            }
            // The activity is the speaker's total for the chunk, not the run's. With activity 50,
            // a run of 25 frames and norm 5, the quality is 2 × 0.5 = 1. A run has at least one
            // frame, so the divisor is never 0.
            const float quality =
                activity / static_cast<float>(end - first) * std::min(norm / 10.0f, 1.0f);
            turns.emplace_back(speakerId, speakers.embeddings[slot], start, stop, quality);
        };
        // Here -1 means that no run is open. Frames 2 to 4 active and 5 inactive give emit(2, 5).
        std::int64_t runStart = -1;
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            const bool active = isActive(binarizedSegments, frame, speaker);
            if (active && runStart < 0) {
                runStart = frame;
            } else if (!active && runStart >= 0) {
                emit(runStart, frame);
                runStart = -1;
            }
        }
        if (runStart >= 0) {
            emit(runStart, frames);
        }
    }
    std::stable_sort(turns.begin(), turns.end(),
                     [](const TimedSpeakerSegment& a, const TimedSpeakerSegment& b) {
                         return a.startTimeSeconds < b.startTimeSeconds;
                     });
    return turns;
}

}  // namespace sonavex

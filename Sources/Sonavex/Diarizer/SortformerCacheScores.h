#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// The scores by which a speaker cache of the Sortformer kind (the streaming Sortformer's and the
// Nemotron 3 diarizer's) is compressed, over flat frame-major arrays of `numSpeakers` values a
// frame (frame t, speaker s at t × numSpeakers + s). Every result is written into storage the
// caller keeps, so that a stream's compressions stop allocating once their arrays have grown.
namespace sonavex::SortformerCacheScores {

// Scratch storage of the functions below, reused from call to call.
struct Workspace {
    std::vector<float> logProbabilities;
    std::vector<float> logComplements;
    std::vector<std::int64_t> positiveFrames;
    std::vector<std::int64_t> frames;
    // Score and speaker-major position of every candidate.
    std::vector<std::pair<float, std::int64_t>> ranked;
};

// For every frame and speaker, how surely the frame is that speaker alone, with θ the
// probability floor: ln(max(p, θ)) − ln(1 − min(max(p, 0), 1 − θ)) + ln 2 plus, over every
// speaker of the frame, ln(1 − min(max(p, 0), 1 − θ)). A probability that is not a number
// scores −∞. Reads frameCount × numSpeakers values (fewer when preds is shorter) and makes
// `scores` that long.
void getLogPredScores(std::span<const float> preds, std::int64_t frameCount,
                      std::int64_t numSpeakers, float predScoreThreshold,
                      std::vector<float>& scores, Workspace& workspace);

// −∞ for every frame a speaker is not above 0.5 in, and for its non-positive scores once it has
// `minPosScores` frames above 0.5 with a positive score.
void disableLowScores(std::span<const float> preds, std::span<float> scores,
                      std::int64_t frameCount, std::int64_t numSpeakers, std::int64_t minPosScores,
                      Workspace& workspace);

// Adds `scaleFactor` to each speaker's k highest scores that are not −∞ (the earlier frame first
// among equals).
void boostTopKScores(std::span<float> scores, std::int64_t frameCount, std::int64_t numSpeakers,
                     std::int64_t k, float scaleFactor, Workspace& workspace);

struct TopK {
    // Frame numbers in speaker-major order, 0 where disabled.
    std::vector<std::int64_t> indices;
    std::vector<bool> disabled;
};

// The k best positions read speaker-major (speaker s, frame t at s × frameCount + t), the lower
// position first among equal scores and NaN ranking as −∞, sorted ascending and turned into
// frame numbers. A slot is disabled when it got no position, a position scoring −∞, or one of
// the last `silenceFramesPerSpeaker` frames (the appended silence frames). `maxIndex` must
// exceed every position. Empty for k ≤ 0.
void getTopKIndices(std::span<const float> scores, std::int64_t frameCount,
                    std::int64_t numSpeakers, std::int64_t k, std::int64_t silenceFramesPerSpeaker,
                    std::int64_t maxIndex, TopK& topK, Workspace& workspace);

}  // namespace sonavex::SortformerCacheScores

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sonavex {

// Spans where reconstruction hears one speaker but no cluster claims the frames, and the
// cluster a fresh embedding of such a span is closest to. Pure; safe from any thread.
namespace ZeroVoteReembedder {

// Frames [start, end).
struct FrameRun {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const FrameRun&) const = default;
};

struct Assignment {
    // The first centroid with the strictly largest cosine.
    int bestIndex = 0;
    // The cosine similarity to every centroid, in centroid order.
    std::vector<double> similarities;
};

// Runs of frames with a speaker count of exactly 1 and no activation at all (over the frames
// both lists cover) lasting at least `minDurationSeconds`; none when the frame duration is
// not positive. `activationSums` holds one row of `clusters` values per frame.
std::vector<FrameRun> detectRuns(const std::vector<int>& speakerCountPerFrame,
                                 std::span<const double> activationSums, std::size_t clusters,
                                 double frameDuration, double minDurationSeconds);

// The closest centroid by cosine; absent for an empty embedding or centroid list, a value of
// the embedding that is not finite, a centroid of another length or a cosine that is not
// finite.
std::optional<Assignment> assignment(const std::vector<double>& embedding,
                                     const std::vector<std::vector<double>>& centroids);

}  // namespace ZeroVoteReembedder

}  // namespace sonavex

/*
 * Finds stretches of frames that have one speaker but no cluster activation, and matches an
 * embedding to the closest centroid by cosine similarity. detectRuns supplies the spans and
 * assignment judges the embedding made for one of them; the functions share no state, and the
 * caller makes the embedding in between.
 */
#include "Sonavex/Diarizer/Offline/Utils/ZeroVoteReembedder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace sonavex::ZeroVoteReembedder {

std::vector<FrameRun> detectRuns(const std::vector<int>& speakerCountPerFrame,
                                 std::span<const double> activationSums, std::size_t clusters,
                                 double frameDuration, double minDurationSeconds) {
    std::vector<FrameRun> runs;
    if (!(frameDuration > 0)) {
        return runs;
    }
    // Incomplete rows are ignored, and zero clusters give zero rows instead of a division by zero.
    const auto rows = clusters == 0 ? 0 : activationSums.size() / clusters;
    const auto frames = std::min(speakerCountPerFrame.size(), rows);
    // The end is exclusive: frames 4 and 5 form the run 4 to 6, which at 0.5 s per frame lasts 1 s
    // and meets a minimum of 1 s.
    const auto keep = [&](std::size_t start, std::size_t end) {
        if (static_cast<double>(end - start) * frameDuration >= minDurationSeconds) {
            runs.push_back({static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)});
        }
    };
    std::optional<std::size_t> open;
    for (std::size_t f = 0; f < frames; ++f) {
        const auto row = activationSums.subspan(f * clusters, clusters);
        const bool zeroVote = speakerCountPerFrame[f] == 1 &&
                              std::all_of(row.begin(), row.end(), [](double v) { return v == 0; });
        if (zeroVote && !open) {
            open = f;
        } else if (!zeroVote && open) {
            keep(*open, f);
            open.reset();
        }
    }
    // A run that lasts to the final frame has no later frame to close it.
    if (open) {
        keep(*open, frames);
    }
    return runs;
}

std::optional<Assignment> assignment(const std::vector<double>& embedding,
                                     const std::vector<std::vector<double>>& centroids) {
    if (embedding.empty() || centroids.empty() ||
        !std::all_of(embedding.begin(), embedding.end(),
                     [](double v) { return std::isfinite(v); })) {
        return std::nullopt;
    }
    double embeddingSquares = 0;
    for (const double value : embedding) {
        embeddingSquares += value * value;
    }
    Assignment result;
    double best = -std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < centroids.size(); ++c) {
        const auto& centroid = centroids[c];
        // One centroid of another length voids the whole result, so similarities has an entry for
        // every centroid whenever a result is returned.
        if (centroid.size() != embedding.size()) {
            return std::nullopt;
        }
        double dot = 0;
        double centroidSquares = 0;
        for (std::size_t i = 0; i < centroid.size(); ++i) {
            dot += embedding[i] * centroid[i];
            centroidSquares += centroid[i] * centroid[i];
        }
        const double cosine = dot / std::sqrt(embeddingSquares * centroidSquares);
        // An all-zero embedding or centroid gives 0 / 0, which is caught here as NaN.
        if (!std::isfinite(cosine)) {
            return std::nullopt;
        }
        result.similarities.push_back(cosine);
        // The strict comparison leaves a tie with the lower index.
        if (cosine > best) {
            best = cosine;
            result.bestIndex = static_cast<int>(c);
        }
    }
    return result;
}

}  // namespace sonavex::ZeroVoteReembedder

/*
 * Turns per-window speaker weights and cluster assignments into timed speaker segments.
 * buildSegments adds up the weights on a grid of frames, decides how many speakers each frame has,
 * picks that many clusters by their summed weight, and joins consecutive frames of a cluster into
 * segments. Frames with a speaker but no cluster weight may first be reassigned through an
 * embedding of their span. The segments then pass through mergeSegments and sanitize, in that
 * order, so short pieces can join a neighbour before the minimum duration is applied.
 */
#include "Sonavex/Diarizer/Offline/Utils/OfflineReconstruction.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineClusteringSteps.h"
#include "Sonavex/Diarizer/Offline/Utils/ZeroVoteReembedder.h"

namespace sonavex {

namespace {

using platform::text::fixedDecimal;

// One cluster's run of consecutive frames that has not been closed yet. Times are in seconds, end
// is the far edge of the last frame, and scoreSum over frameCount becomes the segment's quality.
struct Accumulator {
    double start = 0;
    double end = 0;
    double scoreSum = 0;
    std::int64_t frameCount = 0;
};

float clampedQuality(double quality) {
    return static_cast<float>(std::clamp(quality, 0.0, 1.0));
}

}  // namespace

OfflineReconstruction::OfflineReconstruction(OfflineDiarizerConfig config)
    : config_(std::move(config)), logger_("OfflineReconstruction") {}

std::vector<TimedSpeakerSegment> OfflineReconstruction::buildSegments(
    const SegmentationOutput& segmentation, const std::vector<std::vector<int>>& hardClusters,
    const std::vector<std::vector<double>>& centroids, const SpanEmbedder& spanEmbedder) const {
    const double d = segmentation.frameDuration;
    if (segmentation.numChunks <= 0 || segmentation.numFrames <= 0 || d <= 0) {
        return {};
    }
    // A window without a stored offset is placed as if windows lay end to end: with 10-second
    // windows, window 3 starts at 30 seconds.
    const auto windowStart = [&](std::int64_t c) {
        return c < std::ssize(segmentation.chunkOffsets)
                   ? segmentation.chunkOffsets[static_cast<std::size_t>(c)]
                   : static_cast<double>(c) * config_.segmentation.windowDurationSeconds;
    };
    double recordingEnd = 0;
    // Tracked separately because std::max keeps its first argument when the second is NaN, so a
    // bad offset would not show in recordingEnd.
    bool finite = std::isfinite(d);
    for (std::int64_t c = 0; c < segmentation.numChunks; ++c) {
        const double end = windowStart(c) + static_cast<double>(segmentation.numFrames) * d;
        finite = finite && std::isfinite(end);
        recordingEnd = std::max(recordingEnd, end);
    }
    // Rounding up gives a partly covered last frame its own place: an end of 10.2 s with 0.5 s
    // frames needs 21 frames. The negated comparison below also refuses NaN.
    const double frameSpan = std::ceil(recordingEnd / d);
    // Frames are counted in 64 bits and indexed in memory: a grid past that is no recording.
    if (!finite || !(frameSpan < 9.0e15)) {
        logger_.warning("Reconstruction skipped: window offsets or frame duration are not finite");
        return {};
    }
    const auto T = std::max<std::int64_t>(1, static_cast<std::int64_t>(frameSpan));
    // At least one column is kept, so without centroids the grid still works and cluster 0 is the
    // one valid index.
    const auto K = static_cast<std::int64_t>(std::max<std::size_t>(centroids.size(), 1));
    const auto frames = static_cast<std::size_t>(T);
    const auto clusters = static_cast<std::size_t>(K);

    // Both activation grids are flat, with frame g and cluster k at g * clusters + k. weightTotal
    // and coverage hold one value per frame and serve the speaker count.
    std::vector<double> activationSum(frames * clusters, 0.0);
    std::vector<double> activationCount(frames * clusters, 0.0);
    std::vector<double> weightTotal(frames, 0.0);
    std::vector<double> coverage(frames, 0.0);
    // Scratch space for one window frame. touched lists the clusters to add and reset, which
    // spares a pass over all clusters for each frame.
    std::vector<double> largest(clusters, 0.0);
    std::vector<std::size_t> touched;
    for (std::int64_t c = 0; c < segmentation.numChunks; ++c) {
        if (c >= std::ssize(segmentation.speakerWeights)) {
            break;
        }
        const auto& weights = segmentation.speakerWeights[static_cast<std::size_t>(c)];
        // A window without an assignment row gets −2 for each speaker: it still adds to the
        // speaker count but votes for no cluster.
        const std::vector<int> none(static_cast<std::size_t>(segmentation.numSpeakers), -2);
        const auto& row =
            c < std::ssize(hardClusters) ? hardClusters[static_cast<std::size_t>(c)] : none;
        const double start = windowStart(c);
        for (std::int64_t j = 0; j < weights.frames; ++j) {
            // Each window frame goes to the nearest grid frame: with 0.5 s frames, a start of 1.2
            // s and j = 3 give 5.4, so frame 5. Positions off the grid are pulled to its edge by
            // the clamp.
            const double position = std::round((start + static_cast<double>(j) * d) / d);
            const auto g =
                static_cast<std::size_t>(std::clamp(position, 0.0, static_cast<double>(T - 1)));
            const auto frameWeights = weights.row(j);
            const auto speakers = std::min(row.size(), frameWeights.size());
            for (std::size_t l = 0; l < speakers; ++l) {
                const int k = row[l];
                if (k < 0 || k >= K) {
                    continue;
                }
                const auto cluster = static_cast<std::size_t>(k);
                // A cluster whose first weight is 0 can be listed twice. That does no harm, since
                // the loop over touched resets it to 0 and then skips it.
                if (largest[cluster] == 0.0) {
                    touched.push_back(cluster);
                }
                // When two local speakers of a window share a cluster, the larger weight stands
                // for both: 0.6 and 0.3 add 0.6, not 0.9, and count as one contribution.
                largest[cluster] = std::max(largest[cluster], static_cast<double>(frameWeights[l]));
            }
            // This sum includes speakers without a cluster, which is how a frame can be counted as
            // having a speaker while its activation sums are all zero.
            weightTotal[g] += std::accumulate(frameWeights.begin(), frameWeights.end(), 0.0);
            coverage[g] += 1;
            for (const auto cluster : touched) {
                if (largest[cluster] > 0) {
                    activationSum[g * clusters + cluster] += largest[cluster];
                    activationCount[g * clusters + cluster] += 1;
                }
                largest[cluster] = 0.0;
            }
            touched.clear();
        }
    }

    std::vector<int> speakerCounts(frames, 0);
    std::map<int, std::int64_t> histogram;
    const auto countLimit = std::min<std::int64_t>(segmentation.numSpeakers, K);
    for (std::size_t g = 0; g < frames; ++g) {
        if (coverage[g] > 0) {
            // The average total weight over the covering windows is the estimated number of
            // speakers: 2.4 over 2 windows is 1.2, so 1. In the default rounding mode, halves go
            // to the even number, so 0.5 gives 0 and 1.5 gives 2. The clamp keeps the count within
            // the available clusters, which the selection below relies on.
            const double n = std::nearbyint(weightTotal[g] / coverage[g]);
            speakerCounts[g] = static_cast<int>(
                std::clamp(n, 0.0, static_cast<double>(std::max<std::int64_t>(countLimit, 0))));
            ++histogram[speakerCounts[g]];
        }
    }
    if (!histogram.empty()) {
        std::string line = "Speaker-count histogram ";
        for (const auto& [n, count] : histogram) {
            line +=
                (line.back() == ' ' ? "" : ", ") + std::to_string(n) + ":" + std::to_string(count);
        }
        logger_.debug(line);
    }

    std::vector<std::vector<int>> frameClusters(frames);
    std::vector<int> order(clusters);
    for (std::size_t g = 0; g < frames; ++g) {
        if (speakerCounts[g] <= 0) {
            continue;
        }
        // Starting from index order each time makes the stable sort settle ties in favour of the
        // lower cluster. Sums of 0.9, 1.4 and 0.9 with a count of 2 select clusters 1 and 0; a
        // frame with no votes and a count of 1 gets cluster 0.
        std::iota(order.begin(), order.end(), 0);
        const double* sums = activationSum.data() + g * clusters;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return sums[static_cast<std::size_t>(a)] > sums[static_cast<std::size_t>(b)];
        });
        frameClusters[g].assign(order.begin(), order.begin() + speakerCounts[g]);
    }

    // Has to run before the segments are built, because it rewrites the frame clusters they are
    // made from.
    if (!centroids.empty() && config_.zeroVoteReembed.enabled && spanEmbedder) {
        applyZeroVoteReembed(frameClusters, speakerCounts, activationSum, clusters, d, centroids,
                             spanEmbedder);
    }

    std::vector<TimedSpeakerSegment> segments;
    // Closes a run as a segment carrying its cluster's centroid as embedding, or an empty one when
    // there are no centroids. The frame count is at least 1, so the mean is defined.
    const auto yield = [&](int k, const Accumulator& open, double end) {
        std::vector<float> embedding;
        if (k >= 0 && k < std::ssize(centroids)) {
            const auto& centroid = centroids[static_cast<std::size_t>(k)];
            embedding.assign(centroid.begin(), centroid.end());
        } else if (!centroids.empty()) {
            embedding.assign(centroids.front().size(), 0.0f);
        }
        segments.emplace_back(OfflineClusteringSteps::speakerId(k), std::move(embedding),
                              static_cast<float>(open.start), static_cast<float>(end),
                              clampedQuality(open.scoreSum / static_cast<double>(open.frameCount)));
    };
    std::map<int, Accumulator> open;
    for (std::size_t g = 0; g < frames; ++g) {
        const double t = static_cast<double>(g) * d;
        const auto& active = frameClusters[g];
        // Runs whose cluster is no longer active end at the start of this frame. erase returns the
        // next iterator, so the loop advances only when an entry stays.
        for (auto it = open.begin(); it != open.end();) {
            if (std::find(active.begin(), active.end(), it->first) != active.end()) {
                ++it;
                continue;
            }
            if (it->second.start < t) {
                yield(it->first, it->second, t);
            }
            it = open.erase(it);
        }
        for (const int k : active) {
            // The score is the mean over the windows that gave this cluster weight, not over all
            // covering windows: a sum of 1.5 from 2 windows gives 0.75.
            const double score =
                activationCount[g * clusters + static_cast<std::size_t>(k)] > 0
                    ? activationSum[g * clusters + static_cast<std::size_t>(k)] /
                          activationCount[g * clusters + static_cast<std::size_t>(k)]
                    : 0.0;
            // try_emplace leaves a run that is already open unchanged, so in that case the frame
            // is added to it below.
            auto [entry, opened] = open.try_emplace(k, Accumulator{t, t + d, score, 1});
            if (!opened) {
                entry->second.end = t + d;
                entry->second.scoreSum += score;
                entry->second.frameCount += 1;
            }
        }
    }
    // Runs that reach the last grid frame have no later frame to close them.
    for (const auto& [k, accumulator] : open) {
        if (accumulator.start < accumulator.end) {
            yield(k, accumulator, accumulator.end);
        }
    }
    const double gap =
        std::max(config_.postProcessing.minGapDurationSeconds, config_.segmentation.minDurationOff);
    return sanitize(mergeSegments(std::move(segments), gap));
}

// Replaces the cluster of each long enough zero-vote run with the centroid closest to an embedding
// of that span. The activation sums stay as they are, so the reassigned frames still score 0 in
// the segment quality.
void OfflineReconstruction::applyZeroVoteReembed(std::vector<std::vector<int>>& frameClusters,
                                                 const std::vector<int>& speakerCounts,
                                                 std::span<const double> activationSums,
                                                 std::size_t clusters, double frameDuration,
                                                 const std::vector<std::vector<double>>& centroids,
                                                 const SpanEmbedder& spanEmbedder) const {
    const auto runs =
        ZeroVoteReembedder::detectRuns(speakerCounts, activationSums, clusters, frameDuration,
                                       config_.zeroVoteReembed.minDurationSeconds);
    for (const auto& run : runs) {
        const double start = static_cast<double>(run.start) * frameDuration;
        const double end = static_cast<double>(run.end) * frameDuration;
        const auto span = "[" + fixedDecimal(start, 2) + "s\u2013" + fixedDecimal(end, 2) + "s]";
        std::optional<ZeroVoteReembedder::Assignment> assignment;
        if (const auto embedding = spanEmbedder(start, end)) {
            assignment = ZeroVoteReembedder::assignment(
                std::vector<double>(embedding->begin(), embedding->end()), centroids);
        }
        // Reached when no embedding was made or when it could not be compared with the centroids;
        // the run then keeps cluster 0 from the tie.
        if (!assignment) {
            logger_.warning("Zero-vote re-embed " + span +
                            ": embedding failed; keeping tie-break assignment");
            continue;
        }
        // These frames all have a speaker count of 1, so a single cluster keeps the count true.
        for (auto g = run.start; g < run.end; ++g) {
            frameClusters[static_cast<std::size_t>(g)] = {assignment->bestIndex};
        }
        std::string cosines;
        for (const double similarity : assignment->similarities) {
            cosines += (cosines.empty() ? "" : ", ") + fixedDecimal(similarity, 3);
        }
        logger_.info("Zero-vote re-embed " + span + ": assigned " +
                     OfflineClusteringSteps::speakerId(assignment->bestIndex) + " (cosines [" +
                     cosines + "])");
    }
}

std::map<std::string, std::vector<float>> OfflineReconstruction::buildSpeakerDatabase(
    const std::vector<TimedSpeakerSegment>& segments) {
    std::map<std::string, std::vector<float>> sums;
    std::map<std::string, int> counts;
    for (const auto& segment : segments) {
        auto& sum = sums[segment.speakerId];
        // The first segment sets the vector and its length; later ones are added to it. Each
        // segment weighs the same whatever its duration.
        if (counts[segment.speakerId]++ == 0) {
            sum = segment.embedding;
            continue;
        }
        for (std::size_t i = 0; i < sum.size() && i < segment.embedding.size(); ++i) {
            sum[i] += segment.embedding[i];
        }
    }
    for (auto& [speaker, sum] : sums) {
        const float scale = 1.0f / static_cast<float>(counts[speaker]);
        for (auto& value : sum) {
            value *= scale;
        }
    }
    return sums;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::mergeSegments(
    std::vector<TimedSpeakerSegment> segments, double gapThreshold) {
    if (segments.empty()) {
        return {};
    }
    std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
        return a.startTimeSeconds < b.startTimeSeconds;
    });
    std::vector<TimedSpeakerSegment> merged;
    TimedSpeakerSegment current = segments.front();
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const auto& next = segments[i];
        const double gap = static_cast<double>(next.startTimeSeconds) -
                           static_cast<double>(current.endTimeSeconds);
        // Overlapping segments have a negative gap and so merge under a threshold of 0 or more.
        // Only the next segment in start order is compared, so another speaker in between keeps
        // two segments of one speaker apart.
        if (next.speakerId != current.speakerId || gap > gapThreshold) {
            merged.push_back(std::move(current));
            current = next;
            continue;
        }
        const double first = current.durationSeconds();
        const double second = next.durationSeconds();
        // For example, 2 s at 0.8 and 1 s at 0.5 give 2.1 / 3 = 0.7. Two segments of no length get
        // the plain mean, which avoids dividing by zero.
        const double quality =
            first + second > 0
                ? (first * current.qualityScore + second * next.qualityScore) / (first + second)
                : (static_cast<double>(current.qualityScore) + next.qualityScore) / 2;
        // The later start may belong to a segment that ends inside the current one, so the larger
        // end is kept.
        current = TimedSpeakerSegment(
            current.speakerId, current.embedding, current.startTimeSeconds,
            std::max(current.endTimeSeconds, next.endTimeSeconds), clampedQuality(quality));
    }
    merged.push_back(std::move(current));
    return merged;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::sanitize(
    std::vector<TimedSpeakerSegment> segments) const {
    std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
        return a.startTimeSeconds < b.startTimeSeconds;
    });
    const auto minimum = static_cast<float>(
        std::max(config_.embedding.minSegmentDurationSeconds, config_.segmentation.minDurationOn));
    // Written as a negated comparison so that a NaN duration is dropped too.
    std::erase_if(segments,
                  [&](const TimedSpeakerSegment& s) { return !(s.durationSeconds() >= minimum); });
    return config_.postProcessing.exclusiveSegments ? excludeOverlaps(segments) : segments;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::excludeOverlaps(
    const std::vector<TimedSpeakerSegment>& segments) const {
    std::vector<TimedSpeakerSegment> output;
    const double minimum = config_.embedding.minSegmentDurationSeconds;
    for (const auto& segment : segments) {
        const double start = segment.startTimeSeconds;
        const double end = segment.endTimeSeconds;
        // Only kept segments move this boundary; a dropped one takes no time from those after it.
        const double newStart =
            output.empty() ? start
                           : std::max(start, static_cast<double>(output.back().endTimeSeconds));
        if (end <= newStart || end - newStart < minimum) {
            continue;
        }
        const double ownLength = end - start;
        // Quality shrinks with the share that remains: a segment from 2 to 6 s cut to start at 4 s
        // keeps half, so 0.8 becomes 0.4.
        const double kept = ownLength > 0 ? (end - newStart) / ownLength : 1.0;
        output.emplace_back(segment.speakerId, segment.embedding, static_cast<float>(newStart),
                            segment.endTimeSeconds, clampedQuality(segment.qualityScore * kept));
    }
    return output;
}

}  // namespace sonavex

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Sonavex/Diarizer/Offline/Core/FrameMatrix.h"
#include "Sonavex/Shared/AudioSampleSource.h"

namespace sonavex {

// The values the offline diarization stages hand one another during one run.

// Segmentation of a whole recording, window by window in recording order.
struct SegmentationOutput {
    // Per window: per frame, the log-probability of every model class.
    std::vector<FrameMatrix> logProbs;
    // Per window: per frame, the activity weight of every local speaker.
    std::vector<FrameMatrix> speakerWeights;
    std::int64_t numChunks = 0;
    // Frames per window.
    std::int64_t numFrames = 0;
    // Local speakers per window.
    std::int64_t numSpeakers = 0;
    // Start of each window in the recording, seconds.
    std::vector<double> chunkOffsets;
    double frameDuration = 0;
};

// One window's segmentation, handed on while segmentation still runs.
struct SegmentationChunk {
    // Window number from 0, in recording order.
    std::int64_t chunkIndex = 0;
    double chunkOffsetSeconds = 0;
    double frameDuration = 0;
    FrameMatrix logProbs;
    FrameMatrix speakerWeights;
};

// One local speaker's embedding in one window, with its place in time.
struct TimedEmbedding {
    std::int64_t chunkIndex = 0;
    std::int64_t speakerIndex = 0;
    // First and last (inclusive) frame of the mask within the window.
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    // The frame mask the embedding was computed from.
    std::vector<float> frameWeights;
    // Seconds in the recording.
    double startTime = 0;
    double endTime = 0;
    std::vector<float> embedding256;
    // The embedding's PLDA features.
    std::vector<double> rho128;

    bool operator==(const TimedEmbedding&) const = default;
};

// The result of VBx clustering, possibly adjusted to a speaker-count constraint.
struct VBxOutput {
    // Clusters whose prior lies strictly above this count as active.
    static constexpr double activeClusterEpsilon = 1e-7;

    // Per clustered embedding, its responsibility for each cluster.
    std::vector<std::vector<double>> gamma;
    // Prior of each cluster.
    std::vector<double> pi;
    std::vector<std::vector<int>> hardClusters;
    std::vector<std::vector<double>> centroids;
    int numClusters = 0;
    // Evidence lower bound after each iteration.
    std::vector<double> elbos;
    bool wasAdjusted = false;
    // Clusters before the adjustment; absent when unchanged.
    std::optional<int> originalClusterCount;

    // numClusters when pi is empty, else the priors above activeClusterEpsilon.
    int activeClusterCount() const;
    // The distinct per-row argmaxes of gamma (ties to the lowest index, NaN never winning);
    // activeClusterCount when no row holds a value.
    int assignedClusterCount() const;
};

// What preparation hands the clustering phase.
struct PreparedDiarization {
    // Kept for re-embedding spans during reconstruction.
    std::shared_ptr<const AudioSampleSource> audioSource;
    SegmentationOutput segmentation;
    // In the order the extractor made them.
    std::vector<TimedEmbedding> timedEmbeddings;
    // As the caller reports it; 0 for samples passed in memory.
    double audioLoadingSeconds = 0;
    double segmentationSeconds = 0;
    double embeddingExtractionSeconds = 0;
    // From the start of the two workers to the end of preparation.
    double prepareWallSeconds = 0;

    std::int64_t embeddingCount() const {
        return static_cast<std::int64_t>(timedEmbeddings.size());
    }
    std::int64_t segmentationChunkCount() const { return segmentation.numChunks; }
};

}  // namespace sonavex

#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/DiarizerTypes.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerConfig.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// An embedding of the recording between two times in seconds; none when it cannot be made.
using SpanEmbedder =
    std::function<std::optional<std::vector<float>>(double startSeconds, double endSeconds)>;

// The last step of offline diarization: every window's frames projected onto one grid of the
// recording, the number of speakers and their clusters decided per frame, runs of frames
// turned into speaker segments ("S1" for cluster 0, "S2" for cluster 1 …), spans heard but
// claimed by no cluster optionally re-embedded, and the segments merged across short gaps,
// held to the minimum duration and, when asked, cut so that one speaker speaks at a time. A
// value; runs on the caller's thread.
class OfflineReconstruction {
  public:
    explicit OfflineReconstruction(OfflineDiarizerConfig config);

    // `hardClusters` holds per window, per local speaker, a cluster index or −2 for none. No
    // windows or frames, and a frame duration or window offsets that are not finite positive
    // figures, give no segments (the last two with a warning).
    std::vector<TimedSpeakerSegment> buildSegments(
        const SegmentationOutput& segmentation, const std::vector<std::vector<int>>& hardClusters,
        const std::vector<std::vector<double>>& centroids,
        const SpanEmbedder& spanEmbedder = {}) const;

    // Per speaker, the mean of its segments' embeddings.
    static std::map<std::string, std::vector<float>> buildSpeakerDatabase(
        const std::vector<TimedSpeakerSegment>& segments);

    // Neighbours in start order of one speaker whose gap is at most the threshold become one
    // segment, their qualities weighted by length.
    static std::vector<TimedSpeakerSegment> mergeSegments(std::vector<TimedSpeakerSegment> segments,
                                                          double gapThreshold);
    // Sorted by start, held to the minimum duration, and without overlaps when asked.
    std::vector<TimedSpeakerSegment> sanitize(std::vector<TimedSpeakerSegment> segments) const;
    // Each segment (sorted by start) starts where the last one kept ends; one left shorter
    // than the minimum segment is dropped, the others keep the quality of what is left.
    std::vector<TimedSpeakerSegment> excludeOverlaps(
        const std::vector<TimedSpeakerSegment>& segments) const;

  private:
    void applyZeroVoteReembed(std::vector<std::vector<int>>& frameClusters,
                              const std::vector<int>& speakerCounts,
                              std::span<const double> activationSums, std::size_t clusters,
                              double frameDuration,
                              const std::vector<std::vector<double>>& centroids,
                              const SpanEmbedder& spanEmbedder) const;

    OfflineDiarizerConfig config_;
    AppLogger logger_;
};

}  // namespace sonavex

// Reconstruction of speaker segments from windows, cluster tables and centroids: the frame
// grid, speaker counts, cluster choice, zero-vote spans, merging, the minimum duration, cut
// overlaps, degenerate input and the speaker database.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Offline/Utils/OfflineReconstruction.h"
#include "Sonavex/Diarizer/Offline/Utils/ZeroVoteReembedder.h"

using sonavex::FrameMatrix;
using sonavex::OfflineDiarizerConfig;
using sonavex::OfflineReconstruction;
using sonavex::SegmentationOutput;
using sonavex::TimedSpeakerSegment;

namespace {

// Switches off the minimum duration, the bridging of gaps and the cutting of overlaps, so that
// segments show what the frames gave. Tests turn single settings back on.
OfflineDiarizerConfig permissive() {
    OfflineDiarizerConfig config;
    config.embedding.minSegmentDurationSeconds = 0;
    config.postProcessing.minGapDurationSeconds = 0;
    config.postProcessing.exclusiveSegments = false;
    return config;
}

// One window at offset 0 of the given frames of three weights, d = 0.5 s.
SegmentationOutput oneWindow(const std::vector<std::vector<float>>& rows) {
    SegmentationOutput output;
    // The matrix has three columns and std::copy doesn't check the target's size, so a row passed
    // in may hold at most three weights.
    FrameMatrix weights(static_cast<std::int64_t>(rows.size()), 3);
    for (std::size_t f = 0; f < rows.size(); ++f) {
        std::copy(rows[f].begin(), rows[f].end(),
                  weights.row(static_cast<std::int64_t>(f)).begin());
    }
    output.speakerWeights = {weights};
    output.numChunks = 1;
    output.numFrames = weights.frames;
    output.numSpeakers = 3;
    output.chunkOffsets = {0.0};
    output.frameDuration = 0.5;
    return output;
}

// All these segments share a one-value embedding. Merging and sanitizing are tested by speaker,
// times and quality only.
TimedSpeakerSegment segment(const std::string& speaker, float start, float end,
                            float quality = 1.0f) {
    return TimedSpeakerSegment(speaker, {1.0f}, start, end, quality);
}

// The part of a segment that most tests compare. Equality is exact, so expected times should be
// values that a float holds exactly, such as 0.25 or 1.5.
struct Span {
    std::string speaker;
    float start;
    float end;
    bool operator==(const Span&) const = default;
};

// Sorts by start and then by speaker, so a comparison doesn't depend on the order in which
// overlapping segments are returned.
std::vector<Span> spans(const std::vector<TimedSpeakerSegment>& segments) {
    std::vector<Span> result;
    for (const auto& s : segments) {
        result.push_back({s.speakerId, s.startTimeSeconds, s.endTimeSeconds});
    }
    std::sort(result.begin(), result.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.speaker < b.speaker;
    });
    return result;
}

}  // namespace

TEST(OfflineReconstructionTest, FramesOfOneSpeakerBecomeOneSegment) {
    // The cluster table has a row for each window and a column for each local speaker, where -2
    // means no cluster. Cluster 0 is named S1. Two frames of 0.5 s make the segment end at 1 s.
    const auto segments = OfflineReconstruction(permissive())
                              .buildSegments(oneWindow({{0.9f, 0, 0}, {0.9f, 0, 0}, {0, 0, 0}}),
                                             {{0, -2, -2}}, {{1.0, 2.0}});
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].speakerId, "S1");
    EXPECT_EQ(segments[0].startTimeSeconds, 0.0f);
    EXPECT_EQ(segments[0].endTimeSeconds, 1.0f);
    // The quality comes from the weights of the segment's frames, here 0.9 in both, and not from
    // the rounded speaker count of 1.
    EXPECT_FLOAT_EQ(segments[0].qualityScore, 0.9f);
    // The embedding is the cluster's centroid, converted from double to float.
    EXPECT_EQ(segments[0].embedding, (std::vector<float>{1.0f, 2.0f}));
}

TEST(OfflineReconstructionTest, CountsHalveToEvenAndSilentClustersFillTheCount) {
    // Weight totals 2.5 → 2, 1.5 → 2 and 0.5 → 0; four clusters, only cluster 3 active in the
    // first two frames, so the second speaker is the lowest cluster without activity.
    platform::log::ScopedLogCapture capture;
    // Local speaker 0 votes for cluster 3, which becomes S4. A count of 2 needs one more speaker;
    // clusters 0 to 2 tie without votes and the lowest, S1, is taken.
    const auto segments = OfflineReconstruction(permissive())
                              .buildSegments(oneWindow({{1, 1, 0.5f}, {1, 0.5f, 0}, {0.5f, 0, 0}}),
                                             {{3, -2, -2}}, {{1}, {1}, {1}, {1}});
    EXPECT_EQ(spans(segments), (std::vector<Span>{{"S1", 0, 1}, {"S4", 0, 1}}));
    const auto lines = capture.messages("OfflineReconstruction");
    // The histogram lists a speaker count and then its frames: one frame with 0 speakers and two
    // with 2.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Speaker-count histogram 0:1, 2:2"),
              lines.end());
}

TEST(OfflineReconstructionTest, ZeroVoteSpansTakeTheClusterTheirEmbeddingIsClosestTo) {
    auto config = permissive();
    config.zeroVoteReembed.enabled = true;
    config.zeroVoteReembed.minDurationSeconds = 0.5;
    // Speaker 0 has no cluster: its frames vote for nobody.
    const auto window = oneWindow({{1, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    // Two centroids on different axes. Without re-embedding, the tie of zero votes would go to the
    // lower one, S1.
    const std::vector<std::vector<double>> centroids{{1, 0}, {0, 1}};
    platform::log::ScopedLogCapture capture;

    // The callback stands in for embedding the span. The cosines of (0.1, 0.9), whose length is
    // about 0.906, are 0.110 and 0.994, so the second centroid wins.
    const auto assigned = OfflineReconstruction(config).buildSegments(
        window, {{-2, -2, -2}}, centroids, [](double, double) {
            return std::optional<std::vector<float>>({0.1f, 0.9f});
        });
    EXPECT_EQ(spans(assigned), (std::vector<Span>{{"S2", 0, 1}}));
    // A callback that returns no embedding leaves the span with S1, so a failed re-embedding
    // changes nothing and loses no speech.
    const auto failed = OfflineReconstruction(config).buildSegments(
        window, {{-2, -2, -2}}, centroids,
        [](double, double) { return std::optional<std::vector<float>>(); });
    EXPECT_EQ(spans(failed), (std::vector<Span>{{"S1", 0, 1}}));
    const auto lines = capture.messages("OfflineReconstruction");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "Zero-vote re-embed [0.00s\u20131.00s]: assigned S2 (cosines [0.110, 0.994])"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Zero-vote re-embed [0.00s\u20131.00s]: embedding failed; keeping "
                        "tie-break assignment"),
              lines.end());

    namespace zero = sonavex::ZeroVoteReembedder;
    // Vote sums in rows of two clusters for each of four frames: only frame 1 has a vote.
    const std::vector<double> sums{0, 0, 1, 0, 0, 0, 0, 0};
    // Runs are half-open. Frame 1 splits them by its vote, and frame 3 is left out because its
    // speaker count is 2. Each run of one frame lasts 0.5 s, which just meets the minimum.
    EXPECT_EQ(zero::detectRuns({1, 1, 1, 2}, sums, 2, 0.5, 0.5),
              (std::vector<zero::FrameRun>{{0, 1}, {2, 3}}));
    EXPECT_TRUE(zero::detectRuns({1, 1}, sums, 2, 0, 0).empty());
    // No assignment is made when a cosine can't be formed: a NaN in the embedding, a centroid of
    // another length or a centroid of length zero. Equal cosines go to the lower index.
    EXPECT_FALSE(zero::assignment({std::numeric_limits<double>::quiet_NaN()}, {{1}}));
    EXPECT_FALSE(zero::assignment({1, 0}, {{1}}));
    EXPECT_FALSE(zero::assignment({1, 0}, {{0, 0}}));
    EXPECT_EQ(zero::assignment({1, 1}, {{1, 0}, {0, 1}})->bestIndex, 0);
}

TEST(OfflineReconstructionTest, MergingSanitizingAndCuttingOverlaps) {
    using R = OfflineReconstruction;
    // The gap is exactly 0.25 s, and a gap equal to the limit is still bridged.
    EXPECT_EQ(spans(R::mergeSegments({segment("S1", 0, 1), segment("S1", 1.25f, 2)}, 0.25)),
              (std::vector<Span>{{"S1", 0, 2}}));
    EXPECT_EQ(spans(R::mergeSegments({segment("S1", 0, 1), segment("S1", 1.5f, 2)}, 0.25)).size(),
              2u);
    // The two S1 segments are again 0.25 s apart, but S2 starts between them. Only neighbours in
    // order of start are joined, so all three remain.
    EXPECT_EQ(
        spans(R::mergeSegments(
                  {segment("S1", 0, 1), segment("S2", 0.5f, 1.5f), segment("S1", 1.25f, 2)}, 0.25))
            .size(),
        3u);
    // The merged quality is weighted by duration: (1 s × 1.0 + 3 s × 0.2) ÷ 4 s = 0.4. A plain
    // mean would give 0.6.
    const auto weighted =
        R::mergeSegments({segment("S1", 0, 1, 1.0f), segment("S1", 1, 4, 0.2f)}, 0.1);
    ASSERT_EQ(weighted.size(), 1u);
    EXPECT_FLOAT_EQ(weighted[0].qualityScore, 0.4f);

    auto config = permissive();
    config.postProcessing.exclusiveSegments = true;
    // The input is out of order on purpose. S1 starts first and keeps its full span, while S2
    // loses the part up to 4 s.
    const auto cut = OfflineReconstruction(config).sanitize(
        {segment("S2", 2, 5, 0.9f), segment("S1", 1, 4, 0.6f)});
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(spans(cut), (std::vector<Span>{{"S1", 1, 4}, {"S2", 4, 5}}));
    // The quality shrinks with the length kept: 1 of 3 seconds remains, so 0.9 becomes 0.3.
    EXPECT_FLOAT_EQ(cut[1].qualityScore, 0.3f);
    // The minimum applies after the cut. S2 was 3 s long but has 1 s left and is dropped, like S3.
    config.embedding.minSegmentDurationSeconds = 1.5;
    EXPECT_EQ(spans(OfflineReconstruction(config).sanitize(
                  {segment("S2", 2, 5), segment("S1", 1, 4), segment("S3", 6, 7)})),
              (std::vector<Span>{{"S1", 1, 4}}));
}

TEST(OfflineReconstructionTest, DegenerateInputGivesNoSegments) {
    platform::log::ScopedLogCapture capture;
    const OfflineReconstruction reconstruction(permissive());
    auto window = oneWindow({{1, 0, 0}});
    window.frameDuration = 0;
    EXPECT_TRUE(reconstruction.buildSegments(window, {{0}}, {{1}}).empty());
    window.frameDuration = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(reconstruction.buildSegments(window, {{0}}, {{1}}).empty());
    window.frameDuration = 0.5;
    window.chunkOffsets = {std::numeric_limits<double>::quiet_NaN()};
    EXPECT_TRUE(reconstruction.buildSegments(window, {{0}}, {{1}}).empty());
    // The offset is finite, but a frame index made from 1e300 s would fit no integer type, so it
    // has to be refused before the conversion.
    window.chunkOffsets = {1e300};
    EXPECT_TRUE(reconstruction.buildSegments(window, {{0}}, {{1}}).empty());
    // Four calls give three lines, so at least one of them returns without logging.
    EXPECT_EQ(capture.messages("OfflineReconstruction").size(), 3u);

    const auto database = OfflineReconstruction::buildSpeakerDatabase(
        {TimedSpeakerSegment("S1", {1, 2}, 0, 1, 1), TimedSpeakerSegment("S1", {3, 4}, 1, 2, 1),
         TimedSpeakerSegment("S2", {5}, 0, 1, 1)});
    // The mean of each position: (1 + 3) ÷ 2 and (2 + 4) ÷ 2. Speakers are averaged apart, so S2
    // may have an embedding of another length.
    EXPECT_EQ(database.at("S1"), (std::vector<float>{2, 3}));
    EXPECT_EQ(database.at("S2"), (std::vector<float>{5}));
}

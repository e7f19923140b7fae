#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/Offline/Core/FrameMatrix.h"
#include "Sonavex/Diarizer/Offline/Segmentation/SegmentationStatistics.h"

namespace sonavex {

// Turns the offline segmentation model's per-frame class scores into log-probabilities and
// the 0/1 activity of three local speakers, through the powerset table:
//   0 none, 1 {0}, 2 {1}, 3 {2}, 4 {0, 1}, 5 {0, 2}, 6 {1, 2}, 7 {0, 1, 2}.
// Classes past the table decode as its last entry. Pure apart from the statistics it feeds.
class OfflineFrameDecoder {
  public:
    static constexpr std::int64_t localSpeakers = 3;
    static constexpr std::int64_t powersetEntries = 8;

    // The class of a row's largest score: scanned from index 0 with a best that starts at the
    // lowest finite float and moves only on a strictly greater score, so ties keep the lowest
    // index and NaN never wins; 0 for an empty row.
    static std::int64_t winningClass(std::span<const float> scores);

    // 1.0 for each local speaker of the entry and 0.0 for the others; `entry` in 0...7.
    static const std::array<float, localSpeakers>& speakersOfEntry(std::int64_t entry);

    // Decodes `frames` rows of `classes` scores into a window's log-probabilities (frames ×
    // classes, each row minus its log-sum-exp) and speaker weights (frames × 3).
    void decodeWindow(std::span<const float> scores, std::int64_t frames, std::int64_t classes,
                      FrameMatrix& logProbs, FrameMatrix& speakerWeights,
                      SegmentationStatistics& statistics);

  private:
    // One frame's probabilities, reused from frame to frame.
    std::vector<float> probabilities_;
};

}  // namespace sonavex
